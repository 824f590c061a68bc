/*
 * Lays out a vertically centred title, a hint and a default button, and passes the button's click
 * on to the callback given at construction.
 */
#include "app/views/OnboardingPlaceholderView.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestovane {

OnboardingPlaceholderView::OnboardingPlaceholderView(std::function<void()> onContinue, QWidget* parent)
    : QWidget(parent)
{
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->addStretch(1);
    auto* title = new QLabel(QStringLiteral("Welcome to Kestovane"), this);
    title->setTextFormat(Qt::PlainText);
    QFont font = title->font();
    font.setPixelSize(26);
    font.setBold(true);
    title->setFont(font);
    layout->addWidget(title, 0, Qt::AlignHCenter);
    auto* text = new QLabel(QStringLiteral("Choose your music and imaging folders later in Settings."), this);
    text->setTextFormat(Qt::PlainText);
    layout->addWidget(text, 0, Qt::AlignHCenter);
    layout->addSpacing(16);
    m_continueButton = new QPushButton(QStringLiteral("Continue"), this);
    m_continueButton->setDefault(true);
    // The callback lives on inside this connection, as the view keeps no field for it. An empty
    // one makes the click do nothing, where calling an empty std::function would throw
    // std::bad_function_call.
    connect(m_continueButton, &QPushButton::clicked, this, [onContinue = std::move(onContinue)] {
        if (onContinue) {
            onContinue();
        }
    });
    layout->addWidget(m_continueButton, 0, Qt::AlignHCenter);
    layout->addStretch(1);
}

} // namespace kestovane
