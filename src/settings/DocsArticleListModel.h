#pragma once

#include "settings/DocsAPIResponse.h"

#include <QAbstractListModel>
#include <QList>

#include <optional>

namespace kestovane {

// The Help page's article list: one row per article in the order the service sent them. The
// display text is the article's navigation label when it has a non-empty one, else its title; the
// summary line is there whenever the article has a non-empty summary (a summary of spaces still
// keeps its line). All texts are plain text. Main thread only.
class DocsArticleListModel final : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        summaryRole = Qt::UserRole + 1, // QString, or invalid when the row has no summary line
        selectedRole,                   // bool
        idRole,                         // QString
    };

    using QAbstractListModel::QAbstractListModel;

    // Resets the rows when the list changed, else tells only the rows whose selection changed.
    void setArticles(const QList<DocsArticle>& articles, const std::optional<QString>& selectedID);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    static QString rowTitle(const DocsArticle& article);

private:
    QList<DocsArticle> m_articles;
    std::optional<QString> m_selectedID;
};

} // namespace kestovane
