/*
 * Checks that a setter built on assignIfChanged stores a new value, then emits its signal once and
 * returns true, and that an equal value emits nothing and returns false.
 */
#include "TestHome.h"

#include "platform/foundation/KestovaneObservableModel.h"

#include <QSignalSpy>

using namespace kestovane;

namespace {

// Q_OBJECT in a .cpp file needs the generated .moc included at the end, after this class is
// defined.
class SampleModel : public KestovaneObservableModel {
    Q_OBJECT
public:
    QString title() const { return m_title; }
    double volume() const { return m_volume; }
    bool setTitle(const QString& title) { return assignIfChanged(m_title, title, &SampleModel::titleChanged); }
    bool setVolume(double volume) { return assignIfChanged(m_volume, volume, &SampleModel::volumeChanged); }

signals:
    void titleChanged();
    void volumeChanged(double volume);

private:
    QString m_title;
    double m_volume = 1;
};

} // namespace

TEST(KestovaneObservableModelTest, SettersAnnounceOnlyRealChangesAfterStoringThem)
{
    SampleModel model;
    QSignalSpy titleSpy(&model, &SampleModel::titleChanged);
    QSignalSpy volumeSpy(&model, &SampleModel::volumeChanged);
    QString titleSeenBySlot;
    // Runs inside setTitle while the signal is emitted, so it sees the new title only if that was
    // stored first.
    QObject::connect(&model, &SampleModel::titleChanged, [&] { titleSeenBySlot = model.title(); });

    // Both values equal the initial members, an empty title and a volume of 1.
    EXPECT_FALSE(model.setTitle(QString()));
    EXPECT_FALSE(model.setVolume(1));
    EXPECT_EQ(titleSpy.count(), 0);
    EXPECT_EQ(volumeSpy.count(), 0);

    EXPECT_TRUE(model.setTitle(QStringLiteral("Morning Show")));
    EXPECT_FALSE(model.setTitle(QStringLiteral("Morning Show")));
    EXPECT_TRUE(model.setVolume(0.5));
    EXPECT_FALSE(model.setVolume(0.5));

    EXPECT_EQ(titleSpy.count(), 1);
    EXPECT_EQ(titleSeenBySlot, QStringLiteral("Morning Show"));
    ASSERT_EQ(volumeSpy.count(), 1);
    EXPECT_EQ(volumeSpy.at(0).at(0).toDouble(), 0.5);
}

#include "KestovaneObservableModelTest.moc"
