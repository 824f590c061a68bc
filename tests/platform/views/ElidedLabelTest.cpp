// A label that cuts what does not fit, on one line or on the lines it is given, and keeps the
// whole text one hover away.

#include "platform/views/ElidedLabel.h"

#include <QFontMetrics>

#include <gtest/gtest.h>

using namespace kestovane;

TEST(ElidedLabelTest, TwoLinesWrapOneTextOrGiveEachParagraphItsLine)
{
    ElidedLabel label;
    label.setLineCount(2);
    label.setElideMode(Qt::ElideRight);
    const QFontMetrics metrics(label.font());
    const QString sentence = QStringLiteral("Streaming: Not connected: this server is switched off. Go to Settings > Broadcasting.");
    // Two thirds of the sentence means it needs about one and a half lines, so it fits on two.
    // Twice the sentence needs about three lines and has to be cut.
    const int width = metrics.horizontalAdvance(sentence) * 2 / 3;
    label.resize(width, label.sizeHint().height());
    // The second line starts one line spacing below the first and adds its own height: with a
    // height of 15 and a spacing of 17, that makes 32.
    EXPECT_EQ(label.height(), metrics.height() + metrics.lineSpacing()) << "as high as two lines, whatever it shows";

    struct Case {
        const char* name;
        QString text;
        bool wholeShown;
    };
    const QString second = QStringLiteral("Recording: Choose a recording folder in Settings first. Go to Settings > Libraries.");
    // In the middle case the newline gives each sentence a single line of two thirds its length or
    // so, so both are cut although the first alone would wrap whole.
    for (const Case& c : {Case{"a sentence that wraps onto both lines", sentence, true},
             Case{"two sentences, each on its line", sentence + u'\n' + second, false},
             Case{"a sentence longer than both lines", sentence + u' ' + sentence, false}}) {
        label.setText(c.text);
        const QStringList lines = label.shownText().split(u'\n');
        EXPECT_LE(lines.size(), 2) << c.name;
        for (const QString& line : lines) {
            EXPECT_LE(metrics.horizontalAdvance(line), width) << c.name << ": " << line.toStdString();
        }
        // A wrap puts a newline where the text had a space, so newlines count as spaces on both
        // sides and only a real cut makes them differ.
        EXPECT_EQ(label.shownText().replace(u'\n', u' ') == QString(c.text).replace(u'\n', u' '), c.wholeShown) << c.name;
        EXPECT_EQ(label.toolTip(), c.text) << c.name << ": the whole text one hover away";
    }
    label.setText(sentence + u'\n' + second);
    EXPECT_TRUE(label.shownText().startsWith(QStringLiteral("Streaming:"))) << label.shownText().toStdString();
    EXPECT_TRUE(label.shownText().section(u'\n', 1).startsWith(QStringLiteral("Recording:"))) << "each state seen";
}
