#include "playout/views/SavedSegueSaveSheet.h"

#include "platform/views/NamedColor.h"
#include "platform/views/SheetChrome.h"
#include "platform/views/SymbolIcons.h"
#include "playout/views/SavedSegueSaveRowPresentation.h"
#include "platform/views/TypeScale.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace kestovane {

namespace {

QString rgba(const QColor& color)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(color.red()).arg(color.green()).arg(color.blue()).arg(color.alphaF());
}

QLabel* tagLabel(const QString& text, QWidget* parent)
{
    QLabel* tag = TypeScale::label(text, TextStyle{9, QFont::DemiBold}, namedColor(NamedColor::secondaryLabel), parent);
    tag->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 7px; padding: 2px 6px; color: %2; }")
                           .arg(rgba(namedColor(NamedColor::secondaryLabel, 0.12)),
                               rgba(namedColor(NamedColor::secondaryLabel))));
    tag->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return tag;
}

} // namespace

SavedSegueSaveSheet::SavedSegueSaveSheet(SavedSegueSaveDraft draft, SaveAction onSave, QWidget* parent)
    : QDialog(parent)
    , m_draft(std::move(draft))
    , m_onSave(std::move(onSave))
    , m_selectedIDs(m_draft.initiallySelectedIDs)
{
    setWindowTitle(QStringLiteral("Save Segue"));
    setWindowModality(Qt::WindowModal);
    setMinimumSize(460, 380);
    resize(520, 520);
    applySheetPalette(*this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(makeHeader());
    column->addWidget(makeSheetDivider(this));
    column->addWidget(makeList(), 1);
    column->addWidget(makeSheetDivider(this));
    column->addWidget(makeFooter());
    refresh();
}

QWidget* SavedSegueSaveSheet::makeHeader()
{
    auto* header = new QWidget(this);
    auto* column = new QVBoxLayout(header);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(10);
    column->addWidget(TypeScale::label(QStringLiteral("Save Segue"), TextStyle{15, QFont::DemiBold}, namedColor(NamedColor::primaryLabel), header));
    m_name = new QLineEdit(m_draft.suggestedName, header);
    m_name->setPlaceholderText(QStringLiteral("Name"));
    column->addWidget(m_name);

    auto* row = new QHBoxLayout();
    row->setSpacing(8);
    row->addWidget(TypeScale::label(QStringLiteral("Playout Log"), TextStyle{10, QFont::DemiBold}, namedColor(NamedColor::secondaryLabel), header));
    row->addStretch(1);
    m_selectAll = new QPushButton(QStringLiteral("Select All"), header);
    m_clear = new QPushButton(QStringLiteral("Clear"), header);
    for (QPushButton* button : {m_selectAll, m_clear}) {
        button->setAutoDefault(false);
        QFont font = button->font();
        font.setPixelSize(11);
        button->setFont(font);
        row->addWidget(button);
    }
    column->addLayout(row);
    connect(m_selectAll, &QPushButton::clicked, this, &SavedSegueSaveSheet::selectAll);
    connect(m_clear, &QPushButton::clicked, this, &SavedSegueSaveSheet::clearSelection);
    return header;
}

QWidget* SavedSegueSaveSheet::makeList()
{
    auto* scroll = new QScrollArea(this);
    scroll->setMinimumHeight(180);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* content = new QWidget(scroll);
    auto* rows = new QVBoxLayout(content);
    rows->setContentsMargins(14, 14, 14, 14);
    rows->setSpacing(8);
    for (int position = 0; position < m_draft.snapshots.size(); ++position) {
        rows->addWidget(makeRow(position, m_draft.snapshots.at(position), content));
    }
    rows->addStretch(1);
    scroll->setWidget(content);
    return scroll;
}

QWidget* SavedSegueSaveSheet::makeRow(int position, const ShowSnapshotItem& item, QWidget* parent)
{
    const SavedSegueSaveRowPresentation look = presentSaveRow(item);
    auto* row = new QWidget(parent);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    auto* check = new QCheckBox(row);
    check->setChecked(m_selectedIDs.contains(item.id));
    connect(check, &QCheckBox::toggled, this, [this, id = item.id](bool on) { setItemSelected(id, on); });
    m_checkBoxes.append(check);
    line->addWidget(check);

    auto* card = new QFrame(row);
    card->setObjectName(QStringLiteral("saveRowCard"));
    card->setStyleSheet(QStringLiteral("#saveRowCard { background: %1; border-radius: 8px; }")
                            .arg(rgba(namedColor(NamedColor::controlBackground, 0.65))));
    auto* cardLine = new QHBoxLayout(card);
    cardLine->setContentsMargins(9, 9, 9, 9);
    cardLine->setSpacing(10);

    QLabel* number = TypeScale::label(QString::number(position + 1), TextStyle{10, QFont::DemiBold}, namedColor(NamedColor::secondaryLabel), card);
    QFont digits = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    digits.setPixelSize(10);
    digits.setWeight(QFont::DemiBold);
    number->setFont(digits);
    number->setFixedWidth(24);
    number->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    cardLine->addWidget(number);

    auto* symbol = new QLabel(card);
    symbol->setFixedWidth(18);
    symbol->setAlignment(Qt::AlignCenter);
    symbol->setPixmap(SymbolIcons::pixmap(look.symbol, QSize(14, 14), namedColor(look.symbolColor), devicePixelRatioF()));
    cardLine->addWidget(symbol);

    auto* texts = new QVBoxLayout();
    texts->setSpacing(3);
    texts->addWidget(TypeScale::label(look.title, TextStyle{13, QFont::DemiBold}, namedColor(NamedColor::primaryLabel), card));
    texts->addWidget(TypeScale::label(look.subtitle, TextStyle{10}, namedColor(NamedColor::secondaryLabel), card));
    cardLine->addLayout(texts, 1);

    auto* tags = new QHBoxLayout();
    tags->setSpacing(5);
    for (const QString& tag : look.tags) {
        tags->addWidget(tagLabel(tag, card), 0, Qt::AlignVCenter);
    }
    cardLine->addLayout(tags);
    line->addWidget(card, 1);
    return row;
}

QWidget* SavedSegueSaveSheet::makeFooter()
{
    auto* footer = new QWidget(this);
    auto* row = new QHBoxLayout(footer);
    row->setContentsMargins(18, 18, 18, 18);
    m_count = TypeScale::label(QString(), TextStyle{10}, namedColor(NamedColor::secondaryLabel), footer);
    row->addWidget(m_count);
    row->addStretch(1);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), footer);
    m_cancel->setAutoDefault(false);
    m_save = new QPushButton(QStringLiteral("Save"), footer);
    m_save->setDefault(true);
    QPalette prominent = m_save->palette();
    prominent.setColor(QPalette::Button, namedColor(NamedColor::accent));
    prominent.setColor(QPalette::ButtonText, namedColor(NamedColor::white));
    m_save->setPalette(prominent);
    row->addWidget(m_cancel);
    row->addWidget(m_save);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_save, &QPushButton::clicked, this, &SavedSegueSaveSheet::save);
    return footer;
}

QList<ShowSnapshotItem> SavedSegueSaveSheet::selectedSnapshots() const
{
    QList<ShowSnapshotItem> chosen;
    for (const ShowSnapshotItem& item : m_draft.snapshots) {
        if (m_selectedIDs.contains(item.id)) {
            chosen.append(item);
        }
    }
    return chosen;
}

QString SavedSegueSaveSheet::countText() const
{
    return QStringLiteral("%1 of %2 selected").arg(selectedSnapshots().size()).arg(m_draft.snapshots.size());
}

void SavedSegueSaveSheet::setItemSelected(const QUuid& id, bool selected)
{
    if (selected) {
        m_selectedIDs.insert(id);
    } else {
        m_selectedIDs.remove(id);
    }
    refresh();
}

void SavedSegueSaveSheet::selectAll()
{
    m_selectedIDs.clear();
    for (const ShowSnapshotItem& item : m_draft.snapshots) {
        m_selectedIDs.insert(item.id);
    }
    refresh();
}

void SavedSegueSaveSheet::clearSelection()
{
    m_selectedIDs.clear();
    refresh();
}

void SavedSegueSaveSheet::refresh()
{
    for (int position = 0; position < m_checkBoxes.size(); ++position) {
        const QSignalBlocker quiet(m_checkBoxes.at(position));
        m_checkBoxes.at(position)->setChecked(m_selectedIDs.contains(m_draft.snapshots.at(position).id));
    }
    m_count->setText(countText());
    m_save->setEnabled(!selectedSnapshots().isEmpty());
}

void SavedSegueSaveSheet::save()
{
    const QList<ShowSnapshotItem> chosen = selectedSnapshots();
    if (chosen.isEmpty()) {
        return;
    }
    if (m_onSave) {
        m_onSave(m_name->text(), chosen);
    }
    accept();
}

} // namespace kestovane
