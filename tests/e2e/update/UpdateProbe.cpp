// The self-update's Windows pieces, driven from the end-to-end test:
//   UpdateProbe fetch <url> <agent> <maxBytes> <timeoutMs>  -> "ok <bytes> <ms>" or "failed <ms>"
//   UpdateProbe verify <file> <signature file> <public key hex> <version>
//                                         -> "valid" or "invalid", for the release statement"
//   UpdateProbe trust <certificate.der>   adds a test CA to the user's root store
//   UpdateProbe answer <caption> <ms>     waits for a message box, prints its text, presses OK
// Started with no arguments it stands in for a new release: it leaves "started.txt" beside
// itself and ends.

// clang-format off
#include "Win32.h"  // before any other header: see there
// clang-format on

#include <wincrypt.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "model/Update.h"
#include "WideText.h"
#include "Win32Updater.h"

using namespace tappero::win32;

namespace {

std::string ReadAll(const std::wstring& path) {
    std::ifstream in(path.c_str(), std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string FromHex(const std::string& hex) {
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

int Fetch(const std::wstring& url, const std::wstring& agent, std::size_t maxBytes, DWORD timeoutMs) {
    LARGE_INTEGER f, a, b;
    ::QueryPerformanceFrequency(&f);
    ::QueryPerformanceCounter(&a);
    const std::optional<std::string> body = FetchHttps(url, agent, maxBytes, timeoutMs);
    ::QueryPerformanceCounter(&b);
    const long long ms = (b.QuadPart - a.QuadPart) * 1000 / f.QuadPart;
    if (body) {
        std::printf("ok %u %lld\n", static_cast<unsigned>(body->size()), ms);
    } else {
        std::printf("failed %lld\n", ms);
    }
    return 0;
}

int Trust(const std::wstring& path) {
    const std::string der = ReadAll(path);
    HCERTSTORE store =
        ::CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"ROOT");
    if (!store) return 1;
    const BOOL added = ::CertAddEncodedCertificateToStore(
        store, X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()), static_cast<DWORD>(der.size()),
        CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
    ::CertCloseStore(store, 0);
    std::printf(added ? "trusted\n" : "not trusted\n");
    return added ? 0 : 1;
}

int Answer(const std::wstring& caption, DWORD waitMs) {
    const DWORD start = ::GetTickCount();
    HWND box = nullptr;
    while (!(box = ::FindWindowW(L"#32770", caption.c_str())) && ::GetTickCount() - start < waitMs)
        ::Sleep(20);
    if (!box) {
        std::printf("no box\n");
        return 1;
    }
    ::Sleep(100);
    wchar_t text[512] = {};
    ::GetDlgItemTextW(box, 0xFFFF, text, 512);
    std::printf("%s\n", Narrow(text).c_str());
    std::fflush(stdout);
    ::PostMessageW(box, WM_COMMAND, MAKEWPARAM(tappero::platform::IDOK, BN_CLICKED), 0);
    return 0;
}

int Started() {
    wchar_t path[MAX_PATH];
    const DWORD n = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring marker(path, n);
    marker = marker.substr(0, marker.find_last_of(L'\\') + 1) + L"started.txt";
    std::ofstream(marker.c_str()) << "started\n";
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const std::wstring command = argc > 1 ? argv[1] : L"";
    if (command.empty()) return Started();
    if (command == L"fetch" && argc == 6) {
        return Fetch(argv[2], argv[3], std::wcstoul(argv[4], nullptr, 10),
                     std::wcstoul(argv[5], nullptr, 10));
    }
    if (command == L"verify" && argc == 6) {
        const bool valid =
            VerifyEcdsaP256Sha256(tappero::ReleaseStatementHead(Narrow(argv[5])), ReadAll(argv[2]),
                                  ReadAll(argv[3]), FromHex(Narrow(argv[4])));
        std::printf(valid ? "valid\n" : "invalid\n");
        return 0;
    }
    if (command == L"trust" && argc == 3) return Trust(argv[2]);
    if (command == L"answer" && argc == 4) return Answer(argv[2], std::wcstoul(argv[3], nullptr, 10));
    std::printf("usage: UpdateProbe fetch|verify|trust|answer ...\n");
    return 2;
}
