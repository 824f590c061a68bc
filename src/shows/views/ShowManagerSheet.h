#pragma once

#include "playout/ShowSnapshotItem.h"

#include <QDialog>
#include <QList>
#include <QUrl>

class QAbstractButton;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace kestovane {

class PlayoutEngine;
class ShowManagerModel;
class SymbolPickerView;

// The show manager: saves the playout log as a named show with an icon, overwrites or renames a
// saved show, loads one back into the log in one of three ways, and deletes shows. A window-modal
// sheet with the saved shows at the left and the details of the one being edited at the right.
//
// Each sheet brings a new store of saved shows and reads the file when it is first shown; it
// closes through "Done" (the default button) and after a load. What it decides lives in its
// ShowManagerModel; the sheet shows the model's state and forwards the operator's clicks.
//
// Main thread only.
class ShowManagerSheet final : public QDialog {
    Q_OBJECT
public:
    explicit ShowManagerSheet(PlayoutEngine& engine, QWidget* parent = nullptr);
    ~ShowManagerSheet() override;

    // The estimated length of the rows from their duration texts: "mm:ss" under an hour,
    // "h:mm:ss" from an hour on, "Unknown" when nothing adds up.
    static QString estimatedDurationText(const QList<ShowSnapshotItem>& items);

    ShowManagerModel& model() const { return *m_model; }

    QListWidget* showList() const { return m_list; }
    QLabel* countLabel() const { return m_count; }
    QLineEdit* nameField() const { return m_name; }
    SymbolPickerView* iconPicker() const { return m_icons; }
    QPushButton* doneButton() const { return m_done; }
    QPushButton* saveButton() const { return m_save; }
    QPushButton* updateButton() const { return m_update; }
    QPushButton* updateMetadataButton() const { return m_updateMetadata; }
    QPushButton* loadButton() const { return m_load; }
    QPushButton* deleteButton() const { return m_delete; }
    QAbstractButton* loadModeButton(ShowLoadMode mode) const;
    QGroupBox* summaryBox() const { return m_summary; }
    QLabel* summaryLabel() const { return m_summaryText; }
    QLabel* feedbackLabel() const { return m_feedback; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* makeHeader();
    QWidget* makeListPane();
    QWidget* makeDetailsPane();
    QGroupBox* makeDetailsBox();
    QGroupBox* makeLoadBox();
    QGroupBox* makeSummaryBox();
    void refreshList();
    void refresh();
    void listSelectionChanged();

    ShowManagerModel* m_model;
    bool m_loaded = false;
    QListWidget* m_list = nullptr;
    QLabel* m_count = nullptr;
    QLabel* m_iconTile = nullptr;
    QLineEdit* m_name = nullptr;
    SymbolPickerView* m_icons = nullptr;
    QPushButton* m_done = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_update = nullptr;
    QPushButton* m_updateMetadata = nullptr;
    QPushButton* m_load = nullptr;
    QPushButton* m_delete = nullptr;
    QList<QPushButton*> m_modeButtons;
    QGroupBox* m_summary = nullptr;
    QLabel* m_summaryText = nullptr;
    QLabel* m_feedback = nullptr;
};

} // namespace kestovane
