#include "app/capture_tool.h"

#include <QBuffer>
#include <QCoreApplication>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <random>

namespace kestro {

namespace {

// The notices; each is followed by the location (a refusal then by " path"). The two
// "captured" texts differ in punctuation, spacing and line breaks, and the two refusals in
// their leading line break: each case has its own.
struct CaptureTexts {
    Q_DECLARE_TR_FUNCTIONS(CaptureTool)

  public:
    static QString CapturedFromCard() {
        return tr("\nThe screen has been captured \nCapture location: ");
    }
    static QString CapturedFromPc() {
        return tr("\nThe screen has been captured.\nCapture location:\n");
    }
    static QString NotWritten() {
        return tr("\nThe screen could not be captured.\nCannot write to:\n");
    }
    static QString PathTooLong() {
        return tr("\nThe capture location's path is too long.\nNothing was captured.");
    }
    //: The same in every language.
    static QString RefusedOnCard() { return tr("The capture function is not available on the \n"); }
    //: The same in every language.
    static QString RefusedOnPc() { return tr("\nThe capture function is not available on the \n"); }
    //: After a refusal and its location; the same in every language.
    static QString PathSuffix() { return tr(" path"); }
};

// Writes all of `bytes` to `fd`, going on after short writes and signals.
bool WriteAll(int fd, const QByteArray& bytes) {
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(left));
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        data += written;
        left -= written;
    }
    return true;
}

std::tm LocalNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

}  // namespace

int CapturePathBudgetBytes() {
    return PATH_MAX - 1 - kCaptureTemporarySuffixBytes;
}

bool IsRootLocation(const std::string& location) {
    return location == "/" || location == "//";
}

QString CaptureFileName(const std::tm& localTime) {
    char name[32] = {};
    std::strftime(name, sizeof name, "%Y%m%d_%H%M%S", &localTime);
    return QString::fromLatin1(name) + QStringLiteral(".png");
}

std::optional<QString> CardSetupWarning(bool cardKnown, const std::string& driveRoot) {
    if (!cardKnown || driveRoot != "/") {
        return std::nullopt;
    }
    return CaptureTexts::RefusedOnCard() + QString::fromStdString(driveRoot) +
           CaptureTexts::PathSuffix();
}

CapturePlan PlanCapture(const CaptureState& state, const std::tm& localTime) {
    CapturePlan plan;
    const bool fromPc = state.activeList == 1;
    if (fromPc) {
        if (state.listingComplete) {
            plan.location = state.browsePath + "/";
        }
    } else {
        plan.location = state.driveRoot;
    }
    if (plan.location.empty()) {
        return plan;
    }
    const QString location = QString::fromStdString(plan.location);
    if (IsRootLocation(plan.location)) {
        plan.notice = (fromPc ? CaptureTexts::RefusedOnPc() : CaptureTexts::RefusedOnCard()) +
                      location + CaptureTexts::PathSuffix();
        return plan;
    }
    const QByteArray name = CaptureFileName(localTime).toLatin1();
    if (static_cast<int>(plan.location.size() + name.size()) > CapturePathBudgetBytes()) {
        plan.notice = CaptureTexts::PathTooLong();
        return plan;
    }
    plan.filePath = plan.location + name.toStdString();
    plan.notice =
        (fromPc ? CaptureTexts::CapturedFromPc() : CaptureTexts::CapturedFromCard()) + location;
    plan.failedNotice = CaptureTexts::NotWritten() + location;
    return plan;
}

bool WritePngReplacing(const QImage& image, const std::string& path) {
    if (image.isNull()) {
        return false;
    }
    // Encoded in memory first: Qt's PNG writer loses its row buffer when the device fails
    // in the middle, and the file's own errors are simpler to handle in one write.
    QByteArray png;
    {
        QBuffer buffer(&png);
        if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG")) {
            return false;
        }
    }
    const size_t slash = path.rfind('/');
    const std::string folder =
        slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty()) {
        return false;
    }
    // A hidden temporary name of our own (created exclusively, so nothing of the user's is
    // opened), with the usual permissions less the umask.
    std::random_device seed;
    std::mt19937 random(seed());
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        char suffix[8];
        std::snprintf(suffix, sizeof suffix, "%06x", static_cast<unsigned>(random() & 0xFFFFFF));
        temporary = folder + "." + name + ".part-" + suffix;
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) {
            return false;
        }
    }
    if (fd < 0) {
        return false;
    }
    bool written = WriteAll(fd, png) && ::fsync(fd) == 0;
    written = ::close(fd) == 0 && written;
    if (written && ::rename(temporary.c_str(), path.c_str()) == 0) {
        return true;
    }
    ::unlink(temporary.c_str());
    return false;
}

std::tm CaptureHost::LocalTime() {
    return LocalNow();
}

int CaptureTool::OnCapture() {
    Capture();
    return 1;
}

CaptureTool::Result CaptureTool::Capture() {
    Result result;
    const CaptureState state = m_host.State();
    const std::tm localTime = m_host.LocalTime();
    const CapturePlan plan = PlanCapture(state, localTime);
    if (!plan.filePath.empty()) {
        const QImage picture = m_host.GrabVideoArea();
        result.written = WritePngReplacing(picture, plan.filePath);
        if (result.written) {
            result.filePath = plan.filePath;
        }
        result.notice = result.written ? plan.notice : plan.failedNotice;
    } else {
        result.notice = plan.notice;
    }
    if (!result.notice.isEmpty()) {
        m_host.GiveNotice(result.notice);
    }
    return result;
}

}  // namespace kestro
