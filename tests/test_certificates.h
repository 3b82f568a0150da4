// tests/test_certificates.h: a certificate authority made for one test, and a server
// certificate it signs for whatever host names the test serves, the marketplace's real
// ones included. A client trusts the authority only through
// TransferOptions::ca_file; nothing is installed anywhere.
#pragma once

#include <string>
#include <vector>

#include "base/result.h"
#include "tools/loopback_server.h"

namespace testing_support {

// PEM files in the folder the certificates were made in.
struct TestCertificates {
  std::string ca_file;    // the authority's certificate: what a client trusts
  std::string cert_file;  // the server's certificate, for every host name and 127.0.0.1
  std::string key_file;   // the server's private key
};

// Makes a new authority (every call a different one) and a server certificate signed
// by it for `hosts`, both valid from an hour ago for 30 days, in `folder` (made when
// missing). Fails with kIo when a file cannot be written, kInvalidArgument when OpenSSL
// refuses a step (its reason in the detail).
base::Result<TestCertificates> MakeTestCertificates(
    const std::string& folder, const std::vector<std::string>& hosts);

// MakeTestCertificates in a fresh folder under the system's temporary folder, removed
// with the object; aborts the test process when they cannot be made.
class ScopedCertificates {
 public:
  explicit ScopedCertificates(const std::vector<std::string>& hosts);
  ~ScopedCertificates();
  ScopedCertificates(const ScopedCertificates&) = delete;
  ScopedCertificates& operator=(const ScopedCertificates&) = delete;

  const TestCertificates& files() const { return files_; }
  // The server's half, for tools::LoopbackServer and HostServer.
  tools::ServerTls server() const { return {files_.cert_file, files_.key_file}; }

 private:
  std::string folder_;
  TestCertificates files_;
};

}  // namespace testing_support
