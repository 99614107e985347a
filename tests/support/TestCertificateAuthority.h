#pragma once
// TestCertificateAuthority: a certificate authority made up at test time, so
// that the loopback TLS server can be verified like a real one without any
// key or certificate kept in the repository.
//
//   TempDir dir;
//   TestCertificateAuthority ca(dir.path());           // writes ca.pem there
//   const auto files = ca.IssueServerCertificate("localhost");
//   site.ListenTls(files.certFile, files.keyFile);
//   http.SetCaFile(ca.certFile());                     // trust this CA only
//
// Keys are P-256; certificates are valid from an hour ago for a day. A
// server certificate names its host in subjectAltName (DNS), which is what
// a client checks the host name against.
#include <openssl/types.h>

#include <filesystem>
#include <memory>
#include <string>

class TestCertificateAuthority {
 public:
  struct ServerFiles {
    std::string certFile;  // the server's certificate, PEM
    std::string keyFile;   // its private key, PEM
  };

  // Makes the CA's key and self-signed certificate and writes the
  // certificate to `folder`/ca-N.pem. Throws std::runtime_error on failure.
  explicit TestCertificateAuthority(const std::filesystem::path& folder);
  TestCertificateAuthority(const TestCertificateAuthority&) = delete;
  TestCertificateAuthority& operator=(const TestCertificateAuthority&) = delete;

  const std::string& certFile() const { return m_certFile; }

  // A new key and a certificate for `hostName` signed by this CA, written to
  // the CA's folder.
  ServerFiles IssueServerCertificate(const std::string& hostName) const;

 private:
  std::filesystem::path m_folder;
  int m_id;  // tells this CA's files from another's in the same folder
  std::unique_ptr<EVP_PKEY, void (*)(EVP_PKEY*)> m_key;  // EVP_PKEY_free
  std::unique_ptr<X509, void (*)(X509*)> m_cert;         // X509_free
  std::string m_certFile;
};
