#pragma once
// Describing, classifying, mounting and unmounting volumes. A volume is
// described from any existing path on it; it is mounted and unmounted again
// from that description through the process's Mounter. Whether a volume is
// mounted is always read back from the mount table, never taken from a
// tool's exit status alone.
#include "volumes/Mounter.h"
#include "volumes/VolumeDescriptor.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace qm {

struct UnmountOutcome {
    bool done = false;
    OSStatus status = -1;
    QString message;
};

class VolumeUtilities {
public:
    using HostProbe = std::function<int(const QString &host)>;

    VolumeUtilities();
    VolumeUtilities(std::shared_ptr<Mounter> mounter, HostProbe probe);

    // Classification and lookup.
    std::optional<VolumeDescriptor> GetVolumeMountInfoDictionary(const QString &path) const;
    std::optional<VolumeDescriptor> GetRemoteVolumeMountInfo(const QString &path) const;
    std::optional<VolumeDescriptor> GetLocalVolumeMountInfo(const QString &path) const;
    static bool IsRemoteVolume(const QString &path);
    static bool IsDiskImageVolume(const QString &mountPoint);
    static bool CanVolumeManageOwnership(const QString &path);
    static QString GetVolumeMountPoint(const QString &path);
    // -50 for an empty path or no output place, -43 when the path does not
    // exist; the volume reference is the mount that holds the path.
    static OSStatus GetVolumeRefNum(const QString &path, MountEntry *volume);
    static QString GetDiskIDFromPath(const QString &path);
    static QByteArray GetAliasData(const QString &mountPoint);
    static bool IsVolumeAlreadyMounted(const VolumeDescriptor &volume);

    // Mounting; status 0 means mounted and checked in the mount table.
    MountOutcome MountTheRemoteVolumeWithDict(const VolumeDescriptor &volume,
                                              const QString &password) const;
    MountOutcome MountTheLocalVolume(const VolumeDescriptor &volume) const;
    // Attaches the image the alias names (unless a loop device holds it
    // already) and mounts it at `mountPoint` (a wish for the desktop mounter).
    MountOutcome MountVolumeFromAliasData(const QByteArray &aliasData,
                                          const QString &mountPoint) const;
    // The unmount rule of the volume list: unmount (network and local disks,
    // with one retry for "http" and "ftp") or eject (disk images). Other
    // types are not done, with the status -1.
    UnmountOutcome UnmountVolume(const VolumeDescriptor &volume) const;

    // "scheme://user:password@hostpath" with the user and password
    // percent-escaped; "http" carries neither.
    static QString mountUrlText(const VolumeDescriptor &volume, const QString &user,
                                const QString &password);
    // The URL above, or nothing when it is not a valid URL (status 7).
    static std::optional<QUrl> mountUrl(const VolumeDescriptor &volume, const QString &user,
                                        const QString &password);
    static QString loginName();

    // How long the unmount rule waits before its second attempt.
    void setRetryPauseMs(int ms) { m_retryPauseMs = ms; }

private:
    MountOutcome verifiedMount(MountOutcome outcome, const QString &expectedMountPoint,
                               const QString &device) const;
    UnmountOutcome unmountOnce(const VolumeDescriptor &volume) const;
    UnmountOutcome eject(const VolumeDescriptor &volume) const;

    std::shared_ptr<Mounter> m_mounter;
    HostProbe m_probe;
    int m_retryPauseMs = 3000;
};

} // namespace qm
