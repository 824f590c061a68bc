/*
 * Builds and runs the row in which one clock slot is edited. The constructor makes both lines of
 * controls before it calls showSlot, which writes into them. After that a control copies m_slot,
 * changes what it stands for and passes the copy to edit, which stores it, redraws the row and
 * emits slotEdited. The owner's way in is setSlot, which redraws but emits nothing, so an edit
 * that the owner hands back ends there.
 */
#include "shows/views/AutomationSlotEditorRow.h"

#include "platform/views/ElidedLabel.h"
#include "platform/views/NamedColor.h"
#include "platform/views/StyleSheetColor.h"
#include "platform/views/SymbolIcons.h"
#include "platform/views/TypeScale.h"
#include "shows/views/AutomationTimelineSlotMarker.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

namespace kestovane {

namespace {

namespace Marker = AutomationTimelineSlotMarker;

constexpr double kCornerRadius = 8;

// The kind's colour fills the button while it is checked, the same colour that the timeline gives
// the slot's marker.
QPushButton* kindButton(const QString& title, AutomationSlotKind kind, QWidget* parent)
{
    auto* button = new QPushButton(SymbolIcons::icon(Marker::kindSymbol(kind), namedColor(NamedColor::primaryLabel)),
        title, parent);
    button->setCheckable(true);
    // A push button in a dialog is an auto-default button unless told otherwise, and Return in the
    // minute box could then press it.
    button->setAutoDefault(false);
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: 5px;"
                                         " padding: 3px 8px; }"
                                         "QPushButton:checked { background: %4; border-color: %4; }")
                              .arg(styleSheetColor(namedColor(NamedColor::white, 0.06)), styleSheetColor(namedColor(NamedColor::primaryLabel)),
                                  styleSheetColor(namedColor(NamedColor::white, 0.1)), styleSheetColor(Marker::kindColor(kind)))); 
    return button;
}

} // namespace

AutomationSlotEditorRow::AutomationSlotEditorRow(const AutomationClockSlot& slot, QWidget* parent)
    : QWidget(parent)
    , m_slot(slot)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(10);
    column->addWidget(makeFirstLine());
    column->addWidget(makeSecondLine());
    showSlot();
}

QWidget* AutomationSlotEditorRow::makeFirstLine()
{
    auto* line = new QWidget(this);
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    m_badge = new QLabel(line);
    m_badge->setFixedSize(30, 30);
    m_badge->setAlignment(Qt::AlignCenter);
    row->addWidget(m_badge);
    m_minute = TypeScale::label(QString(), TextStyle{17, QFont::Bold}, namedColor(NamedColor::primaryLabel), line);
    // Size and weight stay and just the families are swapped for the fixed-width ones, so that
    // ":11" and ":48" take the same width.
    QFont digits = m_minute->font();
    digits.setFamilies(TypeScale::fixedWidthFont().families());
    m_minute->setFont(digits);
    row->addWidget(m_minute);
    row->addStretch(1);

    m_music = kindButton(QStringLiteral("Music"), AutomationSlotKind::music, line);
    m_imaging = kindButton(QStringLiteral("Imaging"), AutomationSlotKind::imaging, line);
    auto* kinds = new QButtonGroup(line);
    kinds->addButton(m_music);
    kinds->addButton(m_imaging);
    // setChecked, which showSlot uses on these buttons, sends toggled but not clicked. Connected
    // to toggled, a mere redraw after a change of kind would come back as an edit.
    connect(m_music, &QPushButton::clicked, this, [this] { chooseKind(AutomationSlotKind::music); });
    connect(m_imaging, &QPushButton::clicked, this, [this] { chooseKind(AutomationSlotKind::imaging); });
    row->addWidget(m_music);
    row->addWidget(m_imaging);

    m_delete = new QToolButton(line);
    m_delete->setIcon(SymbolIcons::icon(QStringLiteral("trash"), namedColor(NamedColor::red)));
    m_delete->setToolTip(QStringLiteral("Delete slot"));
    m_delete->setAutoRaise(true);
    // The id is read at the click and not captured here, because setSlot may have given the row
    // another slot by then.
    connect(m_delete, &QToolButton::clicked, this, [this] { emit deleteRequested(m_slot.id); });
    row->addWidget(m_delete);
    return line;
}

QWidget* AutomationSlotEditorRow::makeSecondLine()
{
    auto* line = new QWidget(this);
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);

    m_minuteBox = new QSpinBox(line);
    m_minuteBox->setRange(0, 59);
    m_minuteBox->setPrefix(QStringLiteral("Minute "));
    m_minuteBox->setFixedWidth(104);
    connect(m_minuteBox, &QSpinBox::valueChanged, this, [this](int minute) {
        // Starting from the whole current slot lets the id, kind and category travel along with
        // the new minute.
        AutomationClockSlot edited = m_slot;
        edited.minute = minute;
        edit(edited);
    });
    row->addWidget(m_minuteBox);

    m_category = new QPushButton(line);
    m_category->setAutoDefault(false);
    m_category->setMinimumWidth(80);
    m_category->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The button has no text of its own. The label and the chevron in its inner layout take that
    // place, and the style's own menu arrow is narrowed to nothing so that two arrows do not show.
    m_category->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: none; border-radius: 6px; padding: 7px 10px; }"
                                             "QPushButton::menu-indicator { width: 0; }")
                                  .arg(styleSheetColor(namedColor(NamedColor::controlBackground))));
    auto* inside = new QHBoxLayout(m_category);
    inside->setContentsMargins(10, 0, 10, 0);
    inside->setSpacing(6);
    m_categoryText = new ElidedLabel(QString(), m_category);
    m_categoryText->setElideMode(Qt::ElideRight);
    // Mouse events pass through the label, so the button beneath gets both the press and the hover
    // over the text.
    m_categoryText->setAttribute(Qt::WA_TransparentForMouseEvents);
    inside->addWidget(m_categoryText, 1);
    auto* chevron = new QLabel(m_category);
    chevron->setPixmap(SymbolIcons::pixmap(QStringLiteral("chevron.down"), QSize(9, 9),
        namedColor(NamedColor::secondaryLabel), devicePixelRatioF()));
    chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
    inside->addWidget(chevron);
    m_menu = new QMenu(m_category);
    connect(m_menu, &QMenu::aboutToShow, this, &AutomationSlotEditorRow::fillMenu);
    m_category->setMenu(m_menu);
    row->addWidget(m_category, 1);

    m_stopAfter = new QCheckBox(QStringLiteral("Stop after"), line);
    connect(m_stopAfter, &QCheckBox::toggled, this, [this](bool stop) {
        AutomationClockSlot edited = m_slot;
        edited.stopAfter = stop;
        edit(edited);
    });
    row->addWidget(m_stopAfter);
    return line;
}

// The early return spares the menu and the badge a rebuild when the owner hands back the very edit
// this row has just reported.
void AutomationSlotEditorRow::setSlot(const AutomationClockSlot& slot)
{
    if (slot == m_slot) {
        return;
    }
    m_slot = slot;
    showSlot();
}

// Both lists are kept, though one is offered at a time, so that a change of kind can refill the
// menu without asking the owner. The slot's category is left alone even if the offered list lacks
// it: the label still names it and no item is checked.
void AutomationSlotEditorRow::setCategoryOptions(const QStringList& musicCategories, const QStringList& imagingCategories)
{
    m_musicCategories = musicCategories;
    m_imagingCategories = imagingCategories;
    fillMenu();
}

void AutomationSlotEditorRow::setSelected(bool selected)
{
    if (selected == m_selected) {
        return;
    }
    m_selected = selected;
    update();
}

const QStringList& AutomationSlotEditorRow::shownCategoryOptions() const
{
    return m_slot.kind == AutomationSlotKind::imaging ? m_imagingCategories : m_musicCategories;
}

QString AutomationSlotEditorRow::categoryLabelText() const
{
    return m_categoryText->text();
}

// A click on the kind the slot already has must end here, or it would replace the chosen category
// with the catch-all. Kind and category change in one edit, so slotEdited does not report the new
// kind with the old kind's category.
void AutomationSlotEditorRow::chooseKind(AutomationSlotKind kind)
{
    if (kind == m_slot.kind) {
        return;
    }
    AutomationClockSlot edited = m_slot;
    edited.kind = kind;
    edited.category = QString::fromLatin1(kind == AutomationSlotKind::imaging ? kAnyImagingCategory : kAnyMusicCategory);
    edit(edited);
}

void AutomationSlotEditorRow::fillMenu()
{
    m_menu->clear();
    for (const QString& text : shownCategoryOptions()) {
        // A menu reads "&" as a shortcut marker; the names are shown as written.
        QAction* item = m_menu->addAction(QString(text).replace(u'&', QStringLiteral("&&")));
        item->setCheckable(true);
        item->setChecked(text == m_slot.category);
        // The lambda carries the plain text and not the item's own, in which ampersands are
        // doubled: "R&B" is listed as "R&&B" but has to be stored as "R&B".
        connect(item, &QAction::triggered, this, [this, text] {
            AutomationClockSlot edited = m_slot;
            edited.category = text;
            edit(edited);
        });
    }
}

// Stores before it reports, so a listener that calls slot() from within the signal reads the new
// value, and a setSlot with that same value returns at once.
void AutomationSlotEditorRow::edit(const AutomationClockSlot& slot)
{
    m_slot = slot;
    showSlot();
    emit slotEdited(m_slot);
}

void AutomationSlotEditorRow::showSlot()
{
    const QColor colour = Marker::kindColor(m_slot.kind);
    // The pixmap is sized in device pixels and then told the ratio, which lets the painter work in
    // 30 × 30 units: at a ratio of 2 it holds 60 × 60 pixels.
    QPixmap badge(m_badge->size() * devicePixelRatioF());
    badge.setDevicePixelRatio(devicePixelRatioF());
    badge.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the label takes the pixmap.
        QPainter painter(&badge);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = colour;
        fill.setAlphaF(0.22);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(0, 0, 30, 30), 7, 7);
        SymbolIcons::paint(painter, QRectF(7, 7, 16, 16), Marker::kindSymbol(m_slot.kind), colour);
    }
    m_badge->setPixmap(badge);
    m_minute->setText(Marker::minuteText(m_slot.minute));
    m_music->setChecked(m_slot.kind == AutomationSlotKind::music);
    m_imaging->setChecked(m_slot.kind == AutomationSlotKind::imaging);
    {
        // The box's range cuts a stored minute of 75 to 59. The blocker keeps that cut from coming
        // back as an edit, so m_slot and the label stay at 75; one step down then reports 58.
        const QSignalBlocker quiet(m_minuteBox);
        m_minuteBox->setValue(m_slot.minute);
    }
    {
        const QSignalBlocker quiet(m_stopAfter);
        m_stopAfter->setChecked(m_slot.stopAfter);
    }
    m_categoryText->setText(m_slot.category);
    fillMenu();
    // A selected row's outline takes its colour from the kind, so the row itself has to be painted
    // again as well.
    update();
}

void AutomationSlotEditorRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
    // The clip also trims the outline drawn last: a pen 2 wide leaves 1 visible inside the edge, a
    // pen 1 wide leaves a half.
    painter.setClipPath(shape);
    // The control surface, lighter than the sheet, so that the stronger opacity of a selected row brightens it.
    painter.fillPath(shape, namedColor(NamedColor::controlBackground, m_selected ? 0.95 : 0.78));
    QColor outline = m_selected ? Marker::kindColor(m_slot.kind) : namedColor(NamedColor::secondaryLabel, 0.12);
    if (m_selected) {
        outline.setAlphaF(0.9);
    }
    // The stroke is centred on the edge and the outer half is clipped, as the outline is meant to.
    QPen pen(outline, m_selected ? 2 : 1);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    painter.drawPath(shape);
}

// Presses on the bare row, or on a child that ignores them, arrive here. A button or box that
// accepts its press keeps it, so using a control does not by itself select the row.
void AutomationSlotEditorRow::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        emit selectRequested(m_slot.id);
    }
    QWidget::mousePressEvent(event);
}

} // namespace kestovane
