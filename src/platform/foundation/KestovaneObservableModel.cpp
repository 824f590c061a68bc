/*
 * Defines the base model's constructor and destructor; a given parent owns the model through
 * QObject.
 */
#include "platform/foundation/KestovaneObservableModel.h"

namespace kestovane {

KestovaneObservableModel::KestovaneObservableModel(QObject* parent)
    : QObject(parent)
{
}

KestovaneObservableModel::~KestovaneObservableModel() = default;

} // namespace kestovane
