// Bounded https downloads through WinINet.

// clang-format off
#include "Win32.h"  // before any other header: see there
// clang-format on

#include <wininet.h>

#include <atomic>
#include <memory>

#include "UniqueHandle.h"
#include "Win32Updater.h"

namespace tappero::win32 {

namespace {

struct InternetHandleTraits {
    using Handle = HINTERNET;
    static Handle Invalid() { return nullptr; }
    static void Close(Handle h) { ::InternetCloseHandle(h); }
};
using InternetHandle = UniqueHandle<InternetHandleTraits>;

// One transfer, shared by the caller and its worker: a caller that stops waiting lets go of it,
// and the worker frees it when it is done.
struct Transfer {
    std::wstring url, agent;
    std::size_t maxBytes = 0;
    std::atomic<bool> abandoned{false};
    std::string body;
    bool complete = false;
};

bool IsHttps(const std::wstring& url) {
    return url.size() > 8 && ::_wcsnicmp(url.c_str(), L"https://", 8) == 0;
}

std::optional<unsigned long long> ContentLength(HINTERNET request) {
    wchar_t text[32] = {};
    DWORD size = sizeof(text);
    if (!::HttpQueryInfoW(request, HTTP_QUERY_CONTENT_LENGTH, text, &size, nullptr)) return std::nullopt;
    wchar_t* end = nullptr;
    const unsigned long long value = ::wcstoull(text, &end, 10);
    if (end == text || *end != L'\0') return std::nullopt;
    return value;
}

bool Receive(Transfer& t) {
    InternetHandle session(
        ::InternetOpenW(t.agent.c_str(), INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
    if (!session) return false;
    // The manifest changes at every release under the same address, so a cached copy must not
    // answer for it, and a downloaded executable has no business in the shared cache. No flag
    // weakens the certificate checks. A redirect is not followed but answered as it is, so it
    // fails as any status other than 200 does.
    const DWORD flags = INTERNET_FLAG_SECURE | INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE |
                        INTERNET_FLAG_NO_COOKIES | INTERNET_FLAG_NO_UI | INTERNET_FLAG_NO_AUTO_REDIRECT;
    InternetHandle request(::InternetOpenUrlW(session.Get(), t.url.c_str(), nullptr, 0, flags, 0));
    if (!request) return false;

    DWORD status = 0;
    DWORD size = sizeof(status);
    if (!::HttpQueryInfoW(request.Get(), HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size,
                          nullptr) ||
        status != 200) {
        return false;
    }
    const std::optional<unsigned long long> length = ContentLength(request.Get());
    if (length && *length > t.maxBytes) return false;

    char buffer[1024];
    for (;;) {
        if (t.abandoned) return false;
        DWORD read = 0;
        if (!::InternetReadFile(request.Get(), buffer, sizeof(buffer), &read)) return false;
        if (read == 0) break;
        if (read > t.maxBytes - t.body.size()) return false;
        t.body.append(buffer, read);
    }
    // A connection closed early looks like the end of the body; the announced length tells.
    if (length && t.body.size() != *length) return false;
    return !t.body.empty();
}

DWORD WINAPI Work(void* param) {
    std::unique_ptr<std::shared_ptr<Transfer>> held(static_cast<std::shared_ptr<Transfer>*>(param));
    Transfer& t = **held;
    t.complete = Receive(t);
    if (!t.complete) t.body.clear();
    return 0;
}

}  // namespace

std::optional<std::string> FetchHttps(const std::wstring& url, const std::wstring& agent,
                                      std::size_t maxBytes, DWORD timeoutMs) {
    if (!IsHttps(url) || maxBytes == 0) return std::nullopt;
    auto transfer = std::make_shared<Transfer>();
    transfer->url = url;
    transfer->agent = agent;
    transfer->maxBytes = maxBytes;

    auto* workerShare = new std::shared_ptr<Transfer>(transfer);
    UniqueHandle<KernelHandleTraits> worker(::CreateThread(nullptr, 0, Work, workerShare, 0, nullptr));
    if (!worker) {
        delete workerShare;
        return std::nullopt;
    }
    // The worker's end makes everything it wrote visible here.
    if (::WaitForSingleObject(worker.Get(), timeoutMs) != WAIT_OBJECT_0) {
        transfer->abandoned = true;
        return std::nullopt;
    }
    if (!transfer->complete) return std::nullopt;
    return std::move(transfer->body);
}

}  // namespace tappero::win32
