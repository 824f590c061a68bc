#pragma once

#include "shows/AutomationClockSlot.h"

#include <QPushButton>
#include <QStringList>
#include <QToolButton>
#include <QWidget>

class QAbstractButton;
class QCheckBox;
class QLabel;
class QMenu;

class QSpinBox;


namespace kestovane {

class ElidedLabel;

// The editing row of one clock slot: the kind badge and the minute, two kind buttons and a delete
// button, then the minute box, the category menu and "Stop after". Every edit is reported at once
// as the whole edited slot (slotEdited); the row keeps the slot it was last given and nothing else.
//
// Changing the kind resets the category to the kind's catch-all ("Any Music", "Any Imaging"); a slot
// shown for the first time keeps the category it has. A stored minute outside 0…59 is shown as
// stored and written back only when the operator steps the box. Main thread only.
class AutomationSlotEditorRow final : public QWidget {
    Q_OBJECT
public:
    explicit AutomationSlotEditorRow(const AutomationClockSlot& slot, QWidget* parent = nullptr);

    const AutomationClockSlot& slot() const { return m_slot; }
    void setSlot(const AutomationClockSlot& slot);
    void setCategoryOptions(const QStringList& musicCategories, const QStringList& imagingCategories);
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }

    // The offered texts for the slot's kind, in list order.
    const QStringList& shownCategoryOptions() const;
    // The category menu as it opens now, with the current text checked.
    QMenu* categoryMenu() const { return m_menu; }

    QLabel* minuteLabel() const { return m_minute; }
    QAbstractButton* musicButton() const { return m_music; }
    QAbstractButton* imagingButton() const { return m_imaging; }
    QAbstractButton* deleteButton() const { return m_delete; }
    QSpinBox* minuteBox() const { return m_minuteBox; }
    QCheckBox* stopAfterBox() const { return m_stopAfter; }
    QString categoryLabelText() const;

signals:
    void slotEdited(const AutomationClockSlot& slot);
    void deleteRequested(const QUuid& id);
    void selectRequested(const QUuid& id);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QWidget* makeFirstLine();
    QWidget* makeSecondLine();
    void chooseKind(AutomationSlotKind kind);
    void fillMenu();
    void edit(const AutomationClockSlot& slot);
    void showSlot();

    AutomationClockSlot m_slot;
    QStringList m_musicCategories;
    QStringList m_imagingCategories;
    bool m_selected = false;
    QLabel* m_badge = nullptr;
    QLabel* m_minute = nullptr;
    QPushButton* m_music = nullptr;
    QPushButton* m_imaging = nullptr;
    QToolButton* m_delete = nullptr;
    QSpinBox* m_minuteBox = nullptr;
    QPushButton* m_category = nullptr;
    ElidedLabel* m_categoryText = nullptr;
    QMenu* m_menu = nullptr;
    QCheckBox* m_stopAfter = nullptr;
};

} // namespace kestovane
