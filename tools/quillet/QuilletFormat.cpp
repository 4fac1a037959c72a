/*
 * Encrypts and decrypts whole configuration files in memory with OpenSSL's AES-256-GCM, and
 * supplies the file, key and wiping helpers around that. A key file passes through ReadFile and
 * ParseKey to become the Key that Encrypt and Decrypt take. Functions that can fail answer false
 * and put the reason in err, so their results count only after true. No state is kept between
 * calls.
 */
#include "QuilletFormat.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace quillet {

namespace {

const uint8_t kMagic[4] = {'Q', 'L', 'C', 'F'};

// Lets unique_ptr free the cipher context on whichever path leaves Encrypt or Decrypt.
struct CtxFree {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using Ctx = std::unique_ptr<EVP_CIPHER_CTX, CtxFree>;

// Owns one descriptor and closes it on every return path. Copying is disabled because two owners
// would close the same number twice.
class Fd {
public:
    explicit Fd(int fd) : mFd(fd) {}
    ~Fd() {
        if (mFd >= 0) close(mFd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return mFd; }
    // Gives the descriptor up; the -1 left behind keeps the destructor from closing it again.
    int release() {
        int f = mFd;
        mFd = -1;
        return f;
    }

private:
    int mFd;
};

// Reads errno, so it has to be called right after the call that failed.
std::string Errno(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

int HexValue(uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool IsBlank(uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

// OPENSSL_cleanse is used because a compiler may drop a plain memset on memory that is not read
// again. The guard allows the null data() of an empty vector.
void Wipe(void* p, size_t n) {
    if (p != nullptr && n != 0) OPENSSL_cleanse(p, n);
}

bool ReadFile(const std::string& path, std::vector<uint8_t>& data, size_t maxSize, std::string& err) {
    Fd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) {
        err = Errno("cannot open", path);
        return false;
    }
    struct stat st {};
    if (fstat(fd.get(), &st) != 0) {
        err = Errno("cannot read", path);
        return false;
    }
    // Pipes and devices have no meaningful st_size, on which the limit and the buffer below
    // depend.
    if (!S_ISREG(st.st_mode)) {
        err = "not a regular file: " + path;
        return false;
    }
    if (static_cast<unsigned long long>(st.st_size) > maxSize) {
        err = "file too large: " + path;
        return false;
    }
    // The size is taken once: bytes appended later are not read, and the resize after the loop
    // cuts the buffer if the file shrank.
    data.assign(static_cast<size_t>(st.st_size), 0);
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = read(fd.get(), data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            err = Errno("cannot read", path);
            return false;
        }
        if (n == 0) break;  // shrank while reading
        done += static_cast<size_t>(n);
    }
    data.resize(done);
    return true;
}

// The mode matters only when the file is created, and the umask still applies. The old content is
// gone as soon as open succeeds, so after false the file may be empty or partly written.
bool WriteFile(const std::string& path, const uint8_t* data, size_t size, unsigned mode, std::string& err) {
    Fd fd(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, static_cast<mode_t>(mode)));
    if (fd.get() < 0) {
        err = Errno("cannot write", path);
        return false;
    }
    size_t done = 0;
    while (done < size) {
        ssize_t n = write(fd.get(), data + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        // Zero counts as a failure too, so the loop cannot spin without progress.
        if (n <= 0) {
            err = Errno("cannot write", path);
            return false;
        }
        done += static_cast<size_t>(n);
    }
    // Some write errors show up only at close, so its result is checked. Releasing first prevents
    // a second close by the destructor.
    if (close(fd.release()) != 0) {
        err = Errno("cannot write", path);
        return false;
    }
    return true;
}

bool ParseKey(const std::vector<uint8_t>& text, Key& key, std::string& err) {
    size_t b = 0;
    size_t e = text.size();
    while (b < e && IsBlank(text[b])) ++b;
    while (e > b && IsBlank(text[e - 1])) --e;
    // Exactly 64 characters must remain after trimming; a blank between digits counts and then
    // fails in HexValue.
    if (e - b != 2 * kKeySize) {
        err = "key file must hold 64 hex digits (a 256-bit key)";
        return false;
    }
    for (size_t i = 0; i < kKeySize; ++i) {
        int hi = HexValue(text[b + 2 * i]);
        int lo = HexValue(text[b + 2 * i + 1]);
        if (hi < 0 || lo < 0) {
            // Clears the bytes already decoded, so a refused file leaves no partial key behind.
            Wipe(key.data(), key.size());
            err = "key file must hold 64 hex digits (a 256-bit key)";
            return false;
        }
        // Two digits make one byte, high half first: "1f" gives 1 * 16 + 15 = 31.
        key[i] = static_cast<uint8_t>(hi * 16 + lo);
    }
    return true;
}

bool ReadKeyFile(const std::string& path, Key& key, std::string& err) {
    std::vector<uint8_t> text;
    // 4096 bytes leave ample room for blanks around the 64 digits.
    if (!ReadFile(path, text, 4096, err)) {
        err = "key file: " + err;
        return false;
    }
    bool ok = ParseKey(text, key, err);
    // The text is the key in hex, so it is wiped whether or not it parsed.
    Wipe(text.data(), text.size());
    if (!ok) err = path + ": " + err;
    return ok;
}

bool GenerateKey(Key& key, std::string& err) {
    if (RAND_bytes(key.data(), static_cast<int>(key.size())) != 1) {
        err = "no random bytes for a key";
        return false;
    }
    return true;
}

std::string KeyToHex(const Key& key) {
    static const char kDigits[] = "0123456789abcdef";
    std::string s;
    for (uint8_t b : key) {
        s += kDigits[b >> 4];
        s += kDigits[b & 15];
    }
    return s;
}

bool Encrypt(const uint8_t* plain, size_t size, const Key& key, std::vector<uint8_t>& out, std::string& err) {
    // Subtracting from the constant avoids an overflow in size + 33. The limit also keeps the
    // casts to int below in range.
    if (size > kMaxFileSize - kHeaderSize - kTagSize) {
        err = "plain text too large";
        return false;
    }
    // For 100 bytes of plain text this is 133 bytes: header at 0, ciphertext at 17, tag at 117.
    out.assign(kHeaderSize + size + kTagSize, 0);
    std::memcpy(out.data(), kMagic, sizeof(kMagic));
    out[4] = kVersion;
    uint8_t* nonce = out.data() + 5;
    // Each call draws a new nonce, because GCM loses its protection when one repeats under the
    // same key.
    if (RAND_bytes(nonce, static_cast<int>(kNonceSize)) != 1) {
        err = "no random bytes for a nonce";
        return false;
    }
    Ctx ctx(EVP_CIPHER_CTX_new());
    int len = 0;
    // The order matters: the cipher is chosen, then the nonce length, and only then are key and
    // nonce set. The update without an output buffer feeds the header in as authenticated data.
    bool ok = ctx != nullptr && EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kNonceSize), nullptr) == 1 &&
              EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, key.data(), nonce) == 1 &&
              EVP_EncryptUpdate(ctx.get(), nullptr, &len, out.data(), static_cast<int>(kHeaderSize)) == 1;
    if (ok && size > 0) {
        ok = EVP_EncryptUpdate(ctx.get(), out.data() + kHeaderSize, &len, plain, static_cast<int>(size)) == 1 &&
             static_cast<size_t>(len) == size;
    }
    // GCM adds no padding, so the final call must produce 0 bytes. The tag can be fetched only
    // after it.
    ok = ok && EVP_EncryptFinal_ex(ctx.get(), out.data() + kHeaderSize + size, &len) == 1 && len == 0 &&
         EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagSize),
                             out.data() + kHeaderSize + size) == 1;
    if (!ok) {
        out.clear();
        err = "encryption failed";
    }
    return ok;
}

bool Decrypt(const uint8_t* in, size_t size, const Key& key, std::vector<uint8_t>& plain, std::string& err) {
    plain.clear();
    // The length check comes before the reads of in and keeps the subtraction for n from wrapping;
    // 33 bytes is a valid file with empty text.
    if (in == nullptr || size < kHeaderSize + kTagSize || std::memcmp(in, kMagic, sizeof(kMagic)) != 0) {
        err = "not an encrypted configuration file";
        return false;
    }
    if (in[4] != kVersion) {
        err = "unknown format version " + std::to_string(in[4]);
        return false;
    }
    if (size > kMaxFileSize) {
        err = "file too large";
        return false;
    }
    const size_t n = size - kHeaderSize - kTagSize;
    // Tag as a modifiable copy, which the EVP call wants.
    uint8_t tag[kTagSize];
    std::memcpy(tag, in + kHeaderSize + n, kTagSize);
    plain.assign(n, 0);
    Ctx ctx(EVP_CIPHER_CTX_new());
    int len = 0;
    bool ok = ctx != nullptr && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kNonceSize), nullptr) == 1 &&
              EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, key.data(), in + 5) == 1 &&
              EVP_DecryptUpdate(ctx.get(), nullptr, &len, in, static_cast<int>(kHeaderSize)) == 1;
    if (ok && n > 0) {
        ok = EVP_DecryptUpdate(ctx.get(), plain.data(), &len, in + kHeaderSize, static_cast<int>(n)) == 1 &&
             static_cast<size_t>(len) == n;
    }
    // The tag must be set before the final call, which compares it.
    ok = ok && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagSize), tag) == 1;
    uint8_t last[16];
    ok = ok && EVP_DecryptFinal_ex(ctx.get(), last, &len) == 1;
    // The decrypted bytes are unverified until the final call succeeds, so on failure they are
    // wiped and not handed out.
    if (!ok) {
        Wipe(plain.data(), plain.size());
        plain.clear();
        err = "authentication failed: wrong key or damaged file";
    }
    return ok;
}

}  // namespace quillet
