#pragma once

#include "playout/views/SavedSegueSaveDraft.h"

#include <QDialog>
#include <QList>
#include <QSet>
#include <QUuid>

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kestovane {

// The "Save Segue" sheet: every item of the log as it stood when the operator asked, each with a
// checkbox, the chosen ones ticked and a suggested name filled in. "Save" hands the name as typed
// and the ticked items, in log order, to `onSave` and closes; "Cancel" (Escape) closes without
// saving. Save is the default button and is disabled while nothing is ticked. The sheet stores
// nothing itself. Main thread only.
class SavedSegueSaveSheet final : public QDialog {
    Q_OBJECT
public:
    using SaveAction = std::function<void(const QString& name, const QList<ShowSnapshotItem>& items)>;

    SavedSegueSaveSheet(SavedSegueSaveDraft draft, SaveAction onSave, QWidget* parent = nullptr);

    const SavedSegueSaveDraft& draft() const { return m_draft; }
    const QSet<QUuid>& selectedIDs() const { return m_selectedIDs; }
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
    // The checkbox of the item at a log position.
    QCheckBox* checkBox(int position) const { return m_checkBoxes.at(position); }

private:
    QWidget* makeHeader();
    QWidget* makeList();
    QWidget* makeFooter();
    QWidget* makeRow(int position, const ShowSnapshotItem& item, QWidget* parent);
    void refresh();

    SavedSegueSaveDraft m_draft;
    SaveAction m_onSave;
    QSet<QUuid> m_selectedIDs;
    QLineEdit* m_name = nullptr;
    QPushButton* m_selectAll = nullptr;
    QPushButton* m_clear = nullptr;
    QList<QCheckBox*> m_checkBoxes;
    QLabel* m_count = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_save = nullptr;
};

} // namespace kestovane
