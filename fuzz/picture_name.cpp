// Picture addresses as a server may name them: the file name the app takes from one and
// where it would store it, which must be a plain file in the writable folder or nothing.
#include "CommonRPC.h"
#include "FuzzSupport.h"
#include "Util.h"
#include "media/FileUtils.h"
#include "services/HttpClient.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::quiet();
    fuzz::FramePool pool;
    const std::string& writable = fuzz::writableFolder();
    const std::string address = fuzz::text(data, size);
    const std::string name = Util::getImageName(address);
    FUZZ_CHECK(name.size() <= address.size());
    const std::string path = CommonRPC::localPathOf(address);
    if (!path.empty()) {
        FUZZ_CHECK(path == writable + name);
        FUZZ_CHECK(engine::FileUtils::isSafeFileName(name));
        FUZZ_CHECK(name != "." && name != ".." && name.find('/') == std::string::npos);
        FUZZ_CHECK(name.find('\0') == std::string::npos);
    }
    if (engine::FileUtils::isSafeFileName(name))
        FUZZ_CHECK(engine::FileUtils::joinFileName(writable, name) == writable + name);
    (void)engine::HttpClient::isUsableAddress(address);
    return 0;
}
