/*
 * Makes throwaway TLS files for tests: a self-signed authority and a server certificate signed by
 * it, each with a fresh P-256 key. MakeTestCertificates creates the authority first, because its
 * certificate and key are needed to sign the server's, and then writes both certificates and the
 * server's key as PEM; the authority's key stays in memory. Failures travel back as a base::Result
 * that names the step. ScopedCertificates wraps this in a folder of its own that lives as long as
 * the object, and it ends the process if the files cannot be made.
 */
#include "tests/test_certificates.h"

#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>

namespace testing_support {
namespace {

using base::ErrorCode;

// OpenSSL objects have to go back through their own free functions. A unique_ptr does not call its
// deleter for null, so a failed creation needs no special case.
struct KeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertFree {
  void operator()(X509* cert) const { X509_free(cert); }
};
// Freeing a file BIO also closes its file, so WritePem's output is closed when the function
// returns.
struct BioFree {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;

base::Error OpenSslError(const std::string& step) {
  // Takes the oldest error in this thread's queue, and the rest is cleared below so that a later
  // failure does not report it. With an empty queue the reason stays blank and only the step is
  // named.
  const unsigned long code = ERR_get_error();
  char reason[256] = "";
  if (code != 0) ERR_error_string_n(code, reason, sizeof reason);
  ERR_clear_error();
  return base::Error{ErrorCode::kInvalidArgument, step + ": " + reason};
}

bool AddExtension(X509* cert, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX context;
  // The context lets values such as "hash" and "keyid" be worked out from the two certificates
  // instead of being spelled out.
  X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
  if (!extension) return false;
  // X509_add_ext stores a copy, so the extension made here is freed whether or not adding it
  // worked. The -1 appends it after those already present.
  const bool added = X509_add_ext(cert, extension, -1) == 1;
  X509_EXTENSION_free(extension);
  return added;
}

// A certificate for `key` named `common_name`, signed by `issuer_key` (the issuer's
// certificate `issuer`, or the new one itself when that is null).
base::Result<Cert> MakeCertificate(
    EVP_PKEY* key, const std::string& common_name, X509* issuer, EVP_PKEY* issuer_key,
    const std::vector<std::pair<int, std::string>>& extensions) {
  Cert cert(X509_new());
  if (!cert) return std::unexpected(OpenSslError("X509_new"));
  unsigned char serial_bytes[16];
  if (RAND_bytes(serial_bytes, sizeof serial_bytes) != 1)
    return std::unexpected(OpenSslError("RAND_bytes"));
  // The bytes are read with the most significant first, so the sign bit sits in byte 0: 0xff
  // becomes 0x7f.
  serial_bytes[0] &= 0x7f;  // a serial number is positive
  BIGNUM* serial = BN_bin2bn(serial_bytes, sizeof serial_bytes, nullptr);
  const bool serial_set =
      serial && BN_to_ASN1_INTEGER(serial, X509_get_serialNumber(cert.get()));
  BN_free(serial);
  // This name belongs to the certificate: entries added to it change the certificate directly, and
  // it must not be freed here.
  X509_NAME* name = X509_get_subject_name(cert.get());
  // Versions count from zero, so 2 means X.509 v3, which extensions require. Validity runs from an
  // hour ago, which tolerates a slightly slow clock, to 30 days ahead. The issuer is set after the
  // common name because a self-signed certificate copies its own subject, which would still be
  // empty before.
  const bool ok =
      serial_set && X509_set_version(cert.get(), 2) == 1 &&
      X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600) &&
      X509_gmtime_adj(X509_getm_notAfter(cert.get()), 30L * 24 * 3600) &&
      X509_set_pubkey(cert.get(), key) == 1 &&
      X509_NAME_add_entry_by_txt(
          name, "CN", MBSTRING_UTF8,
          reinterpret_cast<const unsigned char*>(common_name.c_str()), -1, -1, 0) == 1 &&
      X509_set_issuer_name(cert.get(), issuer ? X509_get_subject_name(issuer) : name) ==
          1;
  if (!ok) return std::unexpected(OpenSslError("filling a certificate"));
  // The public key must already be set, since the "hash" identifier is computed from it. The
  // server's "keyid" in turn reads the identifier that the authority received here earlier.
  for (const auto& [nid, value] : extensions) {
    if (!AddExtension(cert.get(), issuer ? issuer : cert.get(), nid, value))
      return std::unexpected(OpenSslError("extension " + value));
  }
  // Signing comes last because the signature covers all the fields and extensions above. The call
  // returns the signature's size, and zero on failure.
  if (X509_sign(cert.get(), issuer_key, EVP_sha256()) <= 0)
    return std::unexpected(OpenSslError("X509_sign"));
  return cert;
}

base::Result<void> WritePem(const std::string& path, X509* cert, EVP_PKEY* key) {
  const std::unique_ptr<BIO, BioFree> out(BIO_new_file(path.c_str(), "w"));
  if (!out) return base::Fail(ErrorCode::kIo, "cannot write " + path);
  // A null certificate selects the key instead. The key is written without a cipher, so it can be
  // loaded without a passphrase.
  const bool written = cert ? PEM_write_bio_X509(out.get(), cert) == 1
                            : PEM_write_bio_PrivateKey(out.get(), key, nullptr, nullptr,
                                                       0, nullptr, nullptr) == 1;
  if (!written) return base::Fail(ErrorCode::kIo, "cannot write " + path);
  return {};
}

}  // namespace

base::Result<TestCertificates> MakeTestCertificates(
    const std::string& folder, const std::vector<std::string>& hosts) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return base::Fail(ErrorCode::kIo, "cannot make " + folder);

  const Key ca_key(EVP_EC_gen("P-256"));
  const Key server_key(EVP_EC_gen("P-256"));
  if (!ca_key || !server_key) return std::unexpected(OpenSslError("EVP_EC_gen"));

  base::Result<Cert> ca =
      MakeCertificate(ca_key.get(), "Velmar test authority", nullptr, ca_key.get(),
                      {{NID_basic_constraints, "critical,CA:TRUE"},
                       {NID_key_usage, "critical,keyCertSign,cRLSign"},
                       {NID_subject_key_identifier, "hash"}});
  if (!ca) return std::unexpected(ca.error());

  std::string names = "IP:127.0.0.1";
  for (const std::string& host : hosts) names += ",DNS:" + host;
  base::Result<Cert> server =
      MakeCertificate(server_key.get(), hosts.empty() ? "127.0.0.1" : hosts.front(),
                      ca->get(), ca_key.get(),
                      {{NID_basic_constraints, "critical,CA:FALSE"},
                       {NID_key_usage, "critical,digitalSignature"},
                       {NID_ext_key_usage, "serverAuth"},
                       {NID_subject_key_identifier, "hash"},
                       {NID_authority_key_identifier, "keyid"},
                       {NID_subject_alt_name, names}});
  if (!server) return std::unexpected(server.error());

  TestCertificates files{folder + "/ca.pem", folder + "/server.pem",
                         folder + "/server-key.pem"};
  if (base::Result<void> done = WritePem(files.ca_file, ca->get(), nullptr); !done)
    return std::unexpected(done.error());
  if (base::Result<void> done = WritePem(files.cert_file, server->get(), nullptr); !done)
    return std::unexpected(done.error());
  if (base::Result<void> done = WritePem(files.key_file, nullptr, server_key.get());
      !done)
    return std::unexpected(done.error());
  return files;
}

ScopedCertificates::ScopedCertificates(const std::vector<std::string>& hosts) {
  // The process id separates test processes and this counter separates objects within one, so two
  // sets alive together do not overwrite or delete each other's files.
  static std::atomic<int> made{0};
  folder_ = (std::filesystem::temp_directory_path() /
             ("velmar_tls_" + std::to_string(::getpid()) + "_" +
              std::to_string(made.fetch_add(1))))
                .string();
  base::Result<TestCertificates> files = MakeTestCertificates(folder_, hosts);
  if (!files) {
    std::cerr << "ScopedCertificates: " << files.error().detail << "\n";
    // A constructor has no result to return, and a test could not go on without its certificates,
    // so the reason is printed and the process ends.
    std::abort();
  }
  files_ = *files;
}

ScopedCertificates::~ScopedCertificates() {
  // With an error code the removal reports failure instead of throwing, which a destructor must
  // not do.
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

}  // namespace testing_support
