#pragma once

// One check of a laid-out view as an operator sees it: no two controls lie on top of each other,
// and no control is cut, either by an edge of something that holds it (its right edge most of all)
// or by being given less room than its text needs.

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStringList>
#include <QWidget>

#include <vector>

namespace kestovane::test {

struct LayoutGeometryOptions {
    // Widgets laid over others on purpose (a badge over artwork, a floating note): the controls in
    // them are checked against each other but not against the controls they cover.
    std::vector<const QWidget*> overlays;
    // Controls left out of the check altogether (by object name).
    QStringList ignoredNames;
};

namespace layout_geometry_detail {

inline bool isControl(const QWidget& widget)
{
    if (qobject_cast<const QScrollBar*>(&widget)) {
        return false;
    }
    if (const auto* label = qobject_cast<const QLabel*>(&widget)) {
        return !label->text().isEmpty() || !label->pixmap().isNull();
    }
    return qobject_cast<const QAbstractButton*>(&widget) || qobject_cast<const QLineEdit*>(&widget)
        || qobject_cast<const QComboBox*>(&widget) || qobject_cast<const QAbstractSlider*>(&widget)
        || qobject_cast<const QAbstractSpinBox*>(&widget) || qobject_cast<const QProgressBar*>(&widget);
}

inline QString describe(const QWidget& widget)
{
    QString text;
    if (const auto* label = qobject_cast<const QLabel*>(&widget)) {
        text = label->text();
    } else if (const auto* button = qobject_cast<const QAbstractButton*>(&widget)) {
        text = button->text().isEmpty() ? button->toolTip() : button->text();
    }
    return QStringLiteral("%1 '%2' \"%3\"").arg(QString::fromLatin1(widget.metaObject()->className()), widget.objectName(), text.left(40));
}

inline QRect rectIn(const QWidget& widget, const QWidget& root)
{
    return QRect(widget.mapTo(&root, QPoint(0, 0)), widget.size());
}

// The part of the widget that its holders let show (a row scrolled out of its list shows nothing).
inline QRect shownRectIn(const QWidget& widget, const QWidget& root)
{
    QRect shown = rectIn(widget, root);
    for (const QWidget* holder = widget.parentWidget(); holder && holder != &root; holder = holder->parentWidget()) {
        shown = shown.intersected(rectIn(*holder, root));
    }
    return shown;
}

// The first holder (up to the root) whose visible area the control's right edge passes: a holder
// that scrolls sideways shows the rest by scrolling, so it cuts nothing.
inline const QWidget* cuttingHolder(const QWidget& control, const QWidget& root)
{
    for (const QWidget* holder = control.parentWidget(); holder; holder = holder->parentWidget()) {
        const QRect place(control.mapTo(holder, QPoint(0, 0)), control.size());
        const auto* area = holder->parentWidget() ? qobject_cast<const QAbstractScrollArea*>(holder->parentWidget()) : nullptr;
        const bool scrollsSideways = area && area->viewport() == holder && area->horizontalScrollBar()->isVisible();
        if (!scrollsSideways && place.right() > holder->rect().right()) {
            return holder;
        }
        if (holder == &root) {
            break;
        }
    }
    return nullptr;
}

// A control narrower than the least its content needs shows its text cut (labels that wrap or
// elide say so through their own minimum).
inline bool squeezed(const QWidget& control)
{
    const QSize least = control.minimumSizeHint().expandedTo(control.minimumSize());
    if (qobject_cast<const QAbstractSlider*>(&control) || qobject_cast<const QProgressBar*>(&control)) {
        return false;
    }
    // A plain push button's own minimum includes the style's spare width: what counts is its text.
    if (const auto* button = qobject_cast<const QPushButton*>(&control); button && !button->text().isEmpty()) {
        QString text = button->text();
        text.replace(QStringLiteral("&&"), QStringLiteral("\x01")).remove(QLatin1Char('&')).replace(QLatin1Char('\x01'), QLatin1Char('&'));
        const int icon = button->icon().isNull() ? 0 : button->iconSize().width() + 4;
        return button->width() < button->fontMetrics().horizontalAdvance(text) + icon + 4;
    }
    if (const auto* label = qobject_cast<const QLabel*>(&control); label && label->wordWrap()) {
        return label->height() < label->heightForWidth(label->width()) - 1;
    }
    return control.width() < least.width() - 1;
}

inline bool inside(const QWidget& widget, const QWidget* holder)
{
    return holder && holder != &widget && holder->isAncestorOf(&widget);
}

} // namespace layout_geometry_detail

// Every fault of the root's visible controls, one line each; empty when the layout is sound.
inline QStringList layoutGeometryFaults(const QWidget& root, const LayoutGeometryOptions& options = {})
{
    using namespace layout_geometry_detail;
    std::vector<const QWidget*> controls;
    for (const QWidget* widget : root.findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(&root) || widget->isWindow() || !isControl(*widget) || options.ignoredNames.contains(widget->objectName())) {
            continue;
        }
        // A control drawn as part of another (a combo box's line edit, a spin box's buttons) is
        // the outer control's business.
        bool partOfControl = false;
        for (const QWidget* holder = widget->parentWidget(); holder && holder != &root; holder = holder->parentWidget()) {
            partOfControl = partOfControl || isControl(*holder);
        }
        if (!partOfControl) {
            controls.push_back(widget);
        }
    }
    QStringList faults;
    for (const QWidget* control : controls) {
        if (const QWidget* holder = cuttingHolder(*control, root)) {
            faults << QStringLiteral("cut at the right edge of %1: %2").arg(describe(*holder), describe(*control));
        } else if (squeezed(*control)) {
            faults << QStringLiteral("squeezed to %1 px (needs %2): %3")
                          .arg(control->width())
                          .arg(control->minimumSizeHint().width())
                          .arg(describe(*control));
        }
    }
    for (std::size_t i = 0; i < controls.size(); ++i) {
        for (std::size_t j = i + 1; j < controls.size(); ++j) {
            const QWidget& a = *controls[i];
            const QWidget& b = *controls[j];
            bool sameOverlay = false;
            for (const QWidget* overlay : options.overlays) {
                sameOverlay = sameOverlay || (inside(a, overlay) != inside(b, overlay));
            }
            if (sameOverlay) {
                continue;
            }
            if (shownRectIn(a, root).intersects(shownRectIn(b, root))) {
                faults << QStringLiteral("overlap: %1 and %2").arg(describe(a), describe(b));
            }
        }
    }
    return faults;
}

} // namespace kestovane::test
