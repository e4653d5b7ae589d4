// Detached signatures of downloaded executables, checked with Windows CNG.

// clang-format off
#include "Win32.h"  // before any other header: see there
// clang-format on

#include <bcrypt.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "UniqueHandle.h"
#include "Win32Updater.h"

namespace tappero::win32 {

namespace {

struct AlgorithmTraits {
    using Handle = BCRYPT_ALG_HANDLE;
    static Handle Invalid() { return nullptr; }
    static void Close(Handle h) { ::BCryptCloseAlgorithmProvider(h, 0); }
};
struct HashTraits {
    using Handle = BCRYPT_HASH_HANDLE;
    static Handle Invalid() { return nullptr; }
    static void Close(Handle h) { ::BCryptDestroyHash(h); }
};
struct KeyTraits {
    using Handle = BCRYPT_KEY_HANDLE;
    static Handle Invalid() { return nullptr; }
    static void Close(Handle h) { ::BCryptDestroyKey(h); }
};

constexpr ULONG kDigestSize = 32;
constexpr ULONG kCoordinateSize = 32;

PUCHAR Bytes(const std::string& s) { return reinterpret_cast<PUCHAR>(const_cast<char*>(s.data())); }

bool Sha256(const std::string& head, const std::string& data, UCHAR (&digest)[kDigestSize]) {
    BCRYPT_ALG_HANDLE alg = nullptr;
    if (!BCRYPT_SUCCESS(::BCryptOpenAlgorithmProvider(&alg, BCRYPT_SHA256_ALGORITHM, nullptr, 0)))
        return false;
    UniqueHandle<AlgorithmTraits> algorithm(alg);
    BCRYPT_HASH_HANDLE h = nullptr;
    if (!BCRYPT_SUCCESS(::BCryptCreateHash(alg, &h, nullptr, 0, nullptr, 0, 0))) return false;
    UniqueHandle<HashTraits> hash(h);
    // Fed in pieces: the length of one call is a ULONG.
    constexpr std::size_t kPiece = 1 << 20;
    for (const std::string* text : {&head, &data}) {
        for (std::size_t at = 0; at < text->size(); at += kPiece) {
            const ULONG n = static_cast<ULONG>(std::min(kPiece, text->size() - at));
            if (!BCRYPT_SUCCESS(::BCryptHashData(h, Bytes(*text) + at, n, 0))) return false;
        }
    }
    return BCRYPT_SUCCESS(::BCryptFinishHash(h, digest, kDigestSize, 0));
}

}  // namespace

bool VerifyEcdsaP256Sha256(const std::string& head, const std::string& data, const std::string& signature,
                           const std::string& publicKey) {
    if (signature.size() != 2 * kCoordinateSize || publicKey.size() != 2 * kCoordinateSize) return false;
    UCHAR digest[kDigestSize];
    if (!Sha256(head, data, digest)) return false;

    BCRYPT_ALG_HANDLE alg = nullptr;
    if (!BCRYPT_SUCCESS(::BCryptOpenAlgorithmProvider(&alg, BCRYPT_ECDSA_P256_ALGORITHM, nullptr, 0)))
        return false;
    UniqueHandle<AlgorithmTraits> algorithm(alg);
    std::vector<UCHAR> blob(sizeof(BCRYPT_ECCKEY_BLOB) + publicKey.size());
    BCRYPT_ECCKEY_BLOB header{BCRYPT_ECDSA_PUBLIC_P256_MAGIC, kCoordinateSize};
    std::memcpy(blob.data(), &header, sizeof(header));
    std::memcpy(blob.data() + sizeof(header), publicKey.data(), publicKey.size());
    BCRYPT_KEY_HANDLE k = nullptr;
    if (!BCRYPT_SUCCESS(::BCryptImportKeyPair(alg, nullptr, BCRYPT_ECCPUBLIC_BLOB, &k, blob.data(),
                                              static_cast<ULONG>(blob.size()), 0))) {
        return false;
    }
    UniqueHandle<KeyTraits> key(k);
    return BCRYPT_SUCCESS(::BCryptVerifySignature(k, nullptr, digest, kDigestSize, Bytes(signature),
                                                  static_cast<ULONG>(signature.size()), 0));
}

}  // namespace tappero::win32
