/*
 * Presents a copy of the articles and the selected id to item views. setArticles() is the way in
 * for both: a changed list resets the model, with list and selection replaced inside the reset,
 * while a changed selection alone is announced row by row.
 */
#include "settings/DocsArticleListModel.h"

namespace kestovane {

void DocsArticleListModel::setArticles(const QList<DocsArticle>& articles, const std::optional<QString>& selectedID)
{
    if (articles != m_articles) {
        beginResetModel();
        m_articles = articles;
        m_selectedID = selectedID;
        endResetModel();
        return;
    }
    if (selectedID == m_selectedID) {
        return;
    }
    // The new id is stored before any signal goes out, because views answer the signal by reading
    // selectedRole through data(). Moving from "a" to "b" announces both rows; an empty optional
    // matches no row.
    const std::optional<QString> previous = std::exchange(m_selectedID, selectedID);
    for (int row = 0; row < m_articles.size(); ++row) {
        const QString& id = m_articles[row].id;
        if (id == previous || id == selectedID) {
            emit dataChanged(index(row), index(row), {selectedRole});
        }
    }
}

int DocsArticleListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_articles.size());
}

QString DocsArticleListModel::rowTitle(const DocsArticle& article)
{
    return article.navLabel && !article.navLabel->isEmpty() ? *article.navLabel : article.title;
}

QVariant DocsArticleListModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const DocsArticle& article = m_articles[index.row()];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return rowTitle(article);
    case summaryRole:
        return article.summary && !article.summary->isEmpty() ? QVariant(*article.summary) : QVariant();
    case selectedRole:
        return m_selectedID == article.id;
    case idRole:
        return article.id;
    default:
        return {};
    }
}

} // namespace kestovane
