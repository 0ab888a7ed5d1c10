// Volume rows, the stored password form, the mount table and the URLs of
// mounted shares: the parts that need no real volume.
#include "volumes/MountTable.h"
#include "volumes/PasswordCodec.h"
#include "volumes/RemoteShare.h"
#include "volumes/VolumeDescriptor.h"
#include "volumes/VolumeUtilities.h"

#include <gtest/gtest.h>

using namespace qm;

TEST(PasswordCodec, StoredPasswordsReadBackAsWrittenAndShortOnesCountAsNone)
{
    const QStringList passwords = {QStringLiteral("abc"), QStringLiteral("p@ss:word/%20"),
                                   QStringLiteral("pässwörd €"),
                                   QString(40, u'x') + QStringLiteral("long enough to wrap the table")};
    for (const QString &password : passwords) {
        for (int i = 0; i < 5; ++i) { // the random lead digit must not matter
            const QByteArray stored = PasswordCodec::SetWellData(password);
            EXPECT_EQ(PasswordCodec::GetWellData(stored), password);
            EXPECT_FALSE(stored.contains(password.toUtf8())) << "stored as plain text";
        }
    }
    EXPECT_TRUE(PasswordCodec::SetWellData(QString()).isEmpty());
    EXPECT_EQ(PasswordCodec::GetWellData(QByteArray()), QString());
    // One or two characters decode to "" (no password).
    for (const char *tooShort : {"a", "ab"})
        EXPECT_EQ(PasswordCodec::GetWellData(PasswordCodec::SetWellData(tooShort)), QString());

    // Each byte is chained to the one before, so the lead changes them all.
    const QByteArray a = PasswordCodec::encodeWithLead(QStringLiteral("samepass"), '1');
    const QByteArray b = PasswordCodec::encodeWithLead(QStringLiteral("samepass"), '2');
    EXPECT_NE(a[1], b[1]);
    EXPECT_EQ(PasswordCodec::GetWellData(a), PasswordCodec::GetWellData(b));
}

TEST(VolumeDescriptor, RecordRoundTripKeepsOptionalKeysOptional)
{
    VolumeDescriptor d;
    d.volumeType = VolumeType::Remote;
    d.scheme = QStringLiteral("smb");
    d.user = QStringLiteral("ann");
    d.host = QStringLiteral("server");
    d.path = QStringLiteral("/share");
    d.password = PasswordCodec::SetWellData(QStringLiteral("secret"));
    const QVariantMap record = d.toRecord();
    EXPECT_FALSE(record.contains(QStringLiteral("diskID")));
    EXPECT_FALSE(record.contains(QStringLiteral("aliasData")));
    const VolumeDescriptor back = VolumeDescriptor::fromRecord(record);
    EXPECT_EQ(back.toRecord(), record);
    EXPECT_EQ(back.address(), QStringLiteral("smb://server/share"));
    EXPECT_EQ(back.identity(), QStringLiteral("smb://ann@server/share"));

    QVariantMap noPath = record;
    noPath.remove(QStringLiteral("path"));
    EXPECT_FALSE(VolumeDescriptor::fromRecord(noPath).isUsable()) << "a row needs a path key";
    const VolumeDescriptor empty = VolumeDescriptor::fromRecord(VolumeDescriptor::emptyRecord());
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_FALSE(empty.isUsable());
}

TEST(MountTable, ParsesEscapesAndFindsTheDeepestMount)
{
    const QByteArray info =
        "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
        "40 22 7:0 / /mnt/my\\040disk rw - ext4 /dev/loop0 rw\n"
        "41 22 0:50 / /mnt/a rw - cifs //srv/share rw,username=ann,vers=3.0\n"
        "42 41 0:51 / /mnt/a rw - tmpfs tmpfs rw\n"
        "43 22 0:52 / /mnt/ab rw master:3 - nfs4 srv:/export rw\n"
        "garbage line\n";
    const MountTable t = MountTable::parse(info);
    ASSERT_EQ(t.entries().size(), 5);
    EXPECT_EQ(t.entryForPath(QStringLiteral("/mnt/my disk/x")).source, QStringLiteral("/dev/loop0"));
    EXPECT_EQ(t.entryForPath(QStringLiteral("/mnt/abc")).mountPoint, QStringLiteral("/"))
        << "/mnt/ab must not hold /mnt/abc";
    EXPECT_EQ(t.entryForPath(QStringLiteral("/mnt/ab/c")).fsType, QStringLiteral("nfs4"));
    EXPECT_EQ(t.entryAt(QStringLiteral("/mnt/a")).fsType, QStringLiteral("tmpfs"))
        << "the mount on top is the one seen";
    EXPECT_EQ(t.entries()[2].superOption(QStringLiteral("username")), QStringLiteral("ann"));
    EXPECT_EQ(t.entries()[3].major, 0u);
    EXPECT_EQ(t.entries()[3].minor, 51u);
}

TEST(RemoteShares, ReadTheServerAddressOfEachKindOfMount)
{
    const MountTable t = MountTable::parse(
        "1 0 0:1 / /mnt/s rw - cifs //fileserver/team/docs rw,username=bob\n"
        "2 0 0:2 / /mnt/n rw - nfs srv.local:/export/home rw\n"
        "3 0 0:3 / /mnt/h rw - fuse.sshfs carl@box:projects rw\n"
        "4 0 0:4 / /run/user/1000/gvfs rw - fuse.gvfsd-fuse gvfsd-fuse rw\n");
    const auto text = [](const RemoteShare &s) {
        return s.scheme + u'|' + s.user + u'|' + s.host + u'|' + s.path;
    };
    const QString gvfs = QStringLiteral("/run/user/1000/gvfs/smb-share:server=nas,share=music,user=d%40x");
    EXPECT_EQ(text(RemoteShares::shareOf(t.entries()[0], "/mnt/s/a")), "smb|bob|fileserver|/team/docs");
    EXPECT_EQ(text(RemoteShares::shareOf(t.entries()[1], "/mnt/n")), "nfs||srv.local|/export/home");
    EXPECT_EQ(text(RemoteShares::shareOf(t.entries()[2], "/mnt/h")), "sftp|carl|box|/~/projects");
    const RemoteShare s = RemoteShares::shareOf(t.entries()[3], gvfs + "/a/b");
    EXPECT_EQ(text(s), "smb|d@x|nas|/music");
    EXPECT_EQ(s.mountPoint, gvfs);
    EXPECT_FALSE(RemoteShares::shareOf(t.entries()[3], QStringLiteral("/run/user/1000/gvfs")).isValid());
    EXPECT_TRUE(RemoteShares::isNetworkFileSystem(QStringLiteral("nfs4")));
    EXPECT_FALSE(RemoteShares::isNetworkFileSystem(QStringLiteral("ext4")));
}

TEST(MountUrl, UserAndPasswordAreEscapedAndHttpCarriesNeither)
{
    VolumeDescriptor d;
    d.scheme = QStringLiteral("smb");
    d.host = QStringLiteral("127.0.0.1");
    d.path = QStringLiteral("/my share");
    EXPECT_EQ(VolumeUtilities::mountUrlText(d, "ann@corp", "p@ss:w/rd"),
              QStringLiteral("smb://ann%40corp:p%40ss%3Aw%2Frd@127.0.0.1/my%20share"));
    const std::optional<QUrl> url = VolumeUtilities::mountUrl(d, "ann@corp", "p@ss:w/rd");
    ASSERT_TRUE(url.has_value());
    EXPECT_EQ(url->userName() + u'|' + url->password() + u'|' + url->host() + url->path(),
              QStringLiteral("ann@corp|p@ss:w/rd|127.0.0.1/my share"));

    d.scheme = QStringLiteral("http");
    EXPECT_EQ(VolumeUtilities::mountUrlText(d, "ann", "pw1"), QStringLiteral("http://127.0.0.1/my%20share"));
    d.scheme = QStringLiteral("smb");
    d.host = QStringLiteral("bad host");
    EXPECT_FALSE(VolumeUtilities::mountUrl(d, QStringLiteral("ann"), {}).has_value());
}
