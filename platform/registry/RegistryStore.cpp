#include "registry/RegistryStore.h"

#include "registry/RegFile.h"

#include "core/AtomicFile.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace registry {

namespace {

const QString kRoot = QStringLiteral("HKEY_CURRENT_USER");

// What tells one state of the file on disk from another. The cache keeps the file it parsed
// open, so no other file can take its inode number while the cache relies on it: a file
// replaced by rename always shows as changed.
struct Identity {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = -1;
    timespec mtime{};
    timespec ctime{};

    static Identity of(const struct stat &st)
    {
        return {st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
    }
    bool operator==(const Identity &o) const
    {
        return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec
            && mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec
            && ctime.tv_nsec == o.ctime.tv_nsec;
    }
};

struct Cache {
    std::mutex mutex;
    QByteArray path;
    int fd = -1;
    Identity identity;
    std::shared_ptr<const RegFile> file;
};

Cache &cache()
{
    static Cache c;
    return c;
}

std::shared_ptr<const RegFile> missingFile()
{
    static const auto empty = std::make_shared<const RegFile>();
    return empty;
}

std::shared_ptr<const RegFile> unreadableFile(const char *what)
{
    return std::make_shared<const RegFile>(
        RegFile::unreadable(QStringLiteral("%1: %2").arg(QLatin1StringView(what), QString::fromLocal8Bit(std::strerror(errno)))));
}

std::shared_ptr<const RegFile> oversizedFile()
{
    errno = EFBIG;
    return unreadableFile("larger than a settings file of the program");
}

enum class Read { Ok, Failed, TooLarge };

// The whole file, in a buffer the size that fstat() gave, so that reading takes no more
// memory than the file holds; a file that grows past the largest size read meanwhile stops
// the reading there.
Read readAll(int fd, off_t size, QByteArray &out)
{
    out.clear();
    out.reserve(qsizetype(size) + 1);
    bool tooLarge = false;
    const bool read = core::readWhole(fd, [&out, &tooLarge](const char *bytes, qsizetype n) {
        tooLarge = out.size() + n > RegistryStore::kMaxFileSize;
        if (!tooLarge)
            out.append(bytes, n);
        return !tooLarge;
    });
    return tooLarge ? Read::TooLarge : read ? Read::Ok : Read::Failed;
}

// The file as it is on disk now: the shared parse when the file has not changed since it
// was parsed, else a fresh one.
std::shared_ptr<const RegFile> load(const QByteArray &path)
{
    struct stat st;
    if (::stat(path.constData(), &st) != 0)
        return errno == ENOENT ? missingFile() : unreadableFile("cannot examine the file");

    Cache &c = cache();
    std::lock_guard lock(c.mutex);
    if (c.fd >= 0 && c.path == path && c.identity == Identity::of(st))
        return c.file;

    // Not blocking: a pipe put in the file's place must not hang the program.
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return errno == ENOENT ? missingFile() : unreadableFile("cannot open the file");
    QByteArray bytes;
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    const Read read = !regular                                   ? Read::Failed
                      : st.st_size > RegistryStore::kMaxFileSize ? Read::TooLarge
                                                                 : readAll(fd, st.st_size, bytes);
    if (read == Read::Failed) {
        if (!regular)
            errno = EINVAL;
        auto failed = unreadableFile(regular ? "cannot read the file" : "not a regular file");
        ::close(fd);
        return failed;
    }
    auto file = read == Read::TooLarge ? oversizedFile() : std::make_shared<const RegFile>(RegFile::parse(bytes));
    if (c.fd >= 0)
        ::close(c.fd);
    c.path = path;
    c.fd = fd;
    c.identity = Identity::of(st);
    c.file = file;
    return file;
}

// Holds an exclusive lock on the store's folder, which every change of the file takes, so
// that two programs changing it at once don't lose each other's work. The folder is made
// when missing.
class FolderLock {
public:
    explicit FolderLock(const QString &dir)
    {
        if (!QDir().mkpath(dir))
            return;
        fd_ = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd_ < 0)
            return;
        while (::flock(fd_, LOCK_EX) != 0) {
            if (errno != EINTR) {
                ::close(fd_);
                fd_ = -1;
                return;
            }
        }
        locked_ = true;
    }
    ~FolderLock()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FolderLock(const FolderLock &) = delete;
    FolderLock &operator=(const FolderLock &) = delete;
    bool locked() const { return locked_; }

private:
    int fd_ = -1;
    bool locked_ = false;
};

// One change of the file, made under the folder's lock. `change` gets the file as it is now
// and returns its new bytes, or a null array when nothing is to be written. False when the
// file cannot be parsed or the new file cannot be put in place; the old file then stays as
// it was.
bool commit(const QString &path, const std::function<QByteArray(const RegFile &)> &change)
{
    const QFileInfo info(path);
    const FolderLock folderLock(info.absolutePath());
    if (!folderLock.locked())
        return false;

    // A settings file that is a link to a file elsewhere stays a link: the target is replaced.
    QString target = info.absoluteFilePath();
    if (info.isSymLink()) {
        target = info.canonicalFilePath();
        if (target.isEmpty())
            return false;
    }
    const QByteArray nativeTarget = QFile::encodeName(target);
    const auto current = load(nativeTarget);
    if (!current->ok())
        return false;
    const QByteArray bytes = change(*current);
    if (bytes.isNull())
        return true;

    // Our temporary files are ".registry.reg.XXXXXX"; the folder's lock keeps every other
    // writer out, so any such file is one a killed write left behind.
    const QFileInfo real(target);
    core::AtomicFile out(real.absolutePath(), QLatin1Char('.') + real.fileName() + QLatin1Char('.'));
    out.setNewFileMode(0600);
    out.setStaleAfter(0);
    return out.open() && out.file().write(bytes) == bytes.size() && out.commit(target);
}

QString fullKey(const QString &key)
{
    thread_local QString lastKey;
    thread_local QString lastFull;
    if (lastKey.isNull() || key != lastKey) {
        const QString k = RegFile::normalizeKey(key);
        lastFull = k.isEmpty() ? kRoot : kRoot + u'\\' + k;
        lastKey = key;
    }
    return lastFull;
}

// The current user's file, from XDG_CONFIG_HOME and HOME as they are now. Every access
// object asks again, but the path is built anew only when either variable changes.
// The folder of the store under the configuration home, as the program names it; empty
// until set, and then the application's name stands in.
QString &storeFolder()
{
    static QString folder;
    return folder;
}

struct DefaultPath {
    QString folder;
    QByteArray xdg;
    QByteArray home;
    bool xdgSet = false;
    bool homeSet = false;
    bool valid = false;
    QString path;
    QByteArray native;
};

const DefaultPath &defaultPath()
{
    thread_local DefaultPath memo;
    const char *xdg = ::getenv("XDG_CONFIG_HOME");
    const char *home = ::getenv("HOME");
    const auto same = [](const char *now, const QByteArray &was, bool wasSet) {
        return now ? wasSet && was == now : !wasSet;
    };
    const QString folder = storeFolder().isEmpty() ? QCoreApplication::applicationName() : storeFolder();
    if (!memo.valid || !same(xdg, memo.xdg, memo.xdgSet) || !same(home, memo.home, memo.homeSet)
        || folder != memo.folder) {
        QString base = QFile::decodeName(xdg);
        if (base.isEmpty() || !QDir::isAbsolutePath(base))
            base = QDir::homePath() + QStringLiteral("/.config");
        memo.path = base + u'/' + folder + QStringLiteral("/registry.reg");
        memo.folder = folder;
        memo.native = QFile::encodeName(memo.path);
        memo.xdg = xdg;
        memo.home = home;
        memo.xdgSet = xdg != nullptr;
        memo.homeSet = home != nullptr;
        memo.valid = true;
    }
    return memo;
}

} // namespace

namespace {

// The file as a setting read looked at it. A setting read asks whether the key exists,
// opens it, asks whether the value exists and reads it: keyExists() takes one look at the
// file and the calls up to the value read share it, so the read costs one stat() and its
// steps agree with each other. Every other call looks at the file as it is now.
struct Look {
    const RegistryStore *owner = nullptr;
    std::shared_ptr<const RegFile> file;
};

Look &lastLook()
{
    thread_local Look look;
    return look;
}

void forgetLook(const RegistryStore *owner)
{
    Look &look = lastLook();
    if (look.owner == owner) {
        look.owner = nullptr;
        look.file.reset();
    }
}

} // namespace

RegistryStore::RegistryStore() : path_(defaultPath().path), nativePath_(defaultPath().native) {}

RegistryStore::RegistryStore(const QString &filePath)
    : path_(filePath), nativePath_(QFile::encodeName(filePath))
{
}

RegistryStore::~RegistryStore()
{
    forgetLook(this);
}

void RegistryStore::setStoreFolder(const QString &name)
{
    storeFolder() = name;
}

QString RegistryStore::defaultFilePath()
{
    return defaultPath().path;
}

namespace {

// Renames from to to unless to exists; false with errno set otherwise. Where the file
// system cannot refuse to replace within the rename, a second name is made with link()
// (which never replaces) and the first one removed.
bool renameNoReplace(const QByteArray &from, const QByteArray &to)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    if (::link(from.constData(), to.constData()) != 0)
        return false;
    ::unlink(from.constData());
    return true;
}

} // namespace

RegistryStore::SetAside RegistryStore::setAsideOversized()
{
    SetAside result;
    const auto measure = [this, &result] {
        struct stat st;
        result.oversized =
            ::stat(nativePath_.constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > kMaxFileSize;
        result.size = result.oversized ? qint64(st.st_size) : 0;
        return result.oversized;
    };
    if (!measure())
        return result;
    // Under the lock that writers take, and looked at again there: another instance of the
    // program may have moved it meanwhile.
    const FolderLock folderLock(QFileInfo(path_).absolutePath());
    if (!folderLock.locked() || !measure()) {
        if (result.oversized)
            result.error = QString::fromLocal8Bit(std::strerror(errno));
        return result;
    }
    forgetLook(this);
    const QString base = path_ + QStringLiteral(".za-duzy-")
                         + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-HHmmss"));
    for (int attempt = 1; attempt <= 100; ++attempt) {
        const QString name = attempt == 1 ? base : base + u'-' + QString::number(attempt);
        if (renameNoReplace(nativePath_, QFile::encodeName(name))) {
            result.keptAs = name;
            return result;
        }
        if (errno != EEXIST)
            break;
    }
    result.error = QString::fromLocal8Bit(std::strerror(errno));
    return result;
}

std::shared_ptr<const RegFile> RegistryStore::snapshot() const
{
    const Look &look = lastLook();
    if (look.owner == this && look.file)
        return look.file;
    return load(nativePath_);
}

std::shared_ptr<const RegFile> RegistryStore::takeLook() const
{
    Look &look = lastLook();
    look.file = load(nativePath_);
    look.owner = this;
    return look.file;
}

bool RegistryStore::keyExists(const QString &key) const
{
    const auto file = takeLook();
    return file->ok() && file->keyExists(fullKey(key));
}

bool RegistryStore::openKey(const QString &key, bool canCreate)
{
    const QString full = fullKey(key);
    const auto file = snapshot();
    if (file->ok() && file->keyExists(full)) {
        currentKey_ = full;
        return true;
    }
    forgetLook(this); // no key to read from: the setting read is over
    if (!canCreate || !file->ok())
        return false;
    const bool created = commit(path_, [&full](const RegFile &f) {
        return f.keyExists(full) ? QByteArray() : f.withKey(full);
    });
    if (created)
        currentKey_ = full;
    return created;
}

void RegistryStore::closeKey()
{
    forgetLook(this);
    currentKey_.clear();
}

const RegistryValue *RegistryStore::find(const std::shared_ptr<const RegFile> &file, const QString &name) const
{
    if (currentKey_.isEmpty() || !file->ok())
        return nullptr;
    return file->value(currentKey_, name);
}

bool RegistryStore::valueExists(const QString &name) const
{
    return find(snapshot(), name) != nullptr;
}

RegistryValue RegistryStore::readValue(const QString &name) const
{
    const auto file = snapshot();
    forgetLook(this); // the value read ends the setting read
    const RegistryValue *v = find(file, name);
    if (!v)
        throw RegistryError::failedToGetData(name);
    return *v;
}

bool RegistryStore::readBool(const QString &name) const
{
    const auto file = snapshot();
    forgetLook(this); // the value read ends the setting read
    const RegistryValue *v = find(file, name);
    // The value is fetched into a 32-bit integer: longer data does not fit.
    if (!v || v->data.size() > 4)
        throw RegistryError::failedToGetData(name);
    if (v->kind != kind::Integer)
        throw RegistryError::invalidDataType(name);
    std::uint32_t n = 0;
    for (qsizetype i = 0; i < v->data.size(); ++i)
        n |= std::uint32_t(std::uint8_t(v->data[i])) << (8 * i);
    return n != 0;
}

QString RegistryStore::readString(const QString &name) const
{
    const auto file = snapshot();
    forgetLook(this); // the value read ends the setting read
    const RegistryValue *v = find(file, name);
    if (!v || v->data.isEmpty())
        return QStringLiteral("");
    if (v->kind != kind::String && v->kind != kind::ExpandString)
        throw RegistryError::invalidDataType(name);
    return textOf(v->data);
}

void RegistryStore::writeValue(const QString &name, const RegistryValue &value)
{
    forgetLook(this);
    // A name must fit on its line of the file.
    if (currentKey_.isEmpty() || name.contains(u'\n') || name.contains(u'\r') || name.contains(QChar(0)))
        throw RegistryError::failedToSetData(name);
    const QString key = currentKey_;
    if (!commit(path_, [&](const RegFile &f) { return f.withValue(key, name, value); }))
        throw RegistryError::failedToSetData(name);
}

void RegistryStore::writeBool(const QString &name, bool value)
{
    writeValue(name, integerValue(value ? 1 : 0));
}

void RegistryStore::writeString(const QString &name, const QString &value)
{
    writeValue(name, stringValue(value));
}

} // namespace registry
