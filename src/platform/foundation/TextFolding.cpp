#include "platform/foundation/TextFolding.h"

#include <QChar>
#include <QList>
#include <QLocale>
#include <QTextBoundaryFinder>

namespace kestovane {

QString foldedText(const QString& text)
{
    const QString lowered = QLocale().toLower(text).toCaseFolded();
    const QList<uint> decomposed = lowered.normalized(QString::NormalizationForm_D).toUcs4();
    QList<char32_t> kept;
    kept.reserve(decomposed.size());
    for (uint codePoint : decomposed) {
        if (QChar::category(char32_t(codePoint)) != QChar::Mark_NonSpacing) {
            kept.append(char32_t(codePoint));
        }
    }
    return QString::fromUcs4(kept.constData(), kept.size()).normalized(QString::NormalizationForm_C);
}

QString foldedTrimmedText(const QString& text)
{
    return foldedText(text).trimmed();
}

int graphemeCount(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() != -1) {
        ++count;
    }
    return count;
}

} // namespace kestovane
