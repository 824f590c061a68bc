#pragma once

#include "playout/views/SavedSegueSaveDraft.h"

#include <QDialog>
#include <QList>
#include <QSet>
#include <QUuid>

#include <functional>

class QLabel;
class QListView;
class QLineEdit;
class QPushButton;

namespace kestovane {

class SavedSegueSaveListModel;

// The "Save Segue" sheet: every item of the log as it stood when the operator asked, each with a
// checkbox (listed through a model, so a long log opens as fast as a short one), the chosen ones ticked and a suggested name filled in. "Save" hands the name as typed
// and the ticked items, in log order, to `onSave` and closes; "Cancel" (Escape) closes without
// saving. Save is the default button and is disabled while nothing is ticked. The sheet stores
// nothing itself. Main thread only.
class SavedSegueSaveSheet final : public QDialog {
    Q_OBJECT
public:
    using SaveAction = std::function<void(const QString& name, const QList<ShowSnapshotItem>& items)>;

    SavedSegueSaveSheet(SavedSegueSaveDraft draft, SaveAction onSave, QWidget* parent = nullptr);

    const SavedSegueSaveDraft& draft() const { return m_draft; }
    const QSet<QUuid>& selectedIDs() const;
    // The draft's items whose id is ticked, in log order.
    QList<ShowSnapshotItem> selectedSnapshots() const;
    // "<ticked> of <all> selected".
    QString countText() const;

    void setItemSelected(const QUuid& id, bool selected);
    void selectAll();
    void clearSelection();
    // Saves and closes; does nothing while no item is ticked.
    void save();

    QLineEdit* nameField() const { return m_name; }
    QPushButton* saveButton() const { return m_save; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* selectAllButton() const { return m_selectAll; }
    QPushButton* clearButton() const { return m_clear; }
    // The list of items and its model.
    QListView* list() const { return m_list; }
    SavedSegueSaveListModel* model() const { return m_model; }

private:
    QWidget* makeHeader();
    QWidget* makeList();
    QWidget* makeFooter();
    void refresh();

    SavedSegueSaveDraft m_draft;
    SaveAction m_onSave;
    SavedSegueSaveListModel* m_model;
    QListView* m_list = nullptr;
    QLineEdit* m_name = nullptr;
    QPushButton* m_selectAll = nullptr;
    QPushButton* m_clear = nullptr;
    QLabel* m_count = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_save = nullptr;
};

} // namespace kestovane
