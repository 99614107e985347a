/*
 * Builds a throwaway certificate authority: a P-256 key and a self-signed CA certificate, written
 * as PEM into the given folder. It then issues server certificates for a host name, each with a
 * fresh key, signed by the CA key and written as a certificate file and a key file. One
 * process-wide counter supplies both the serial numbers and the file-name suffixes, so separate
 * authorities and repeated issues for the same host never share a serial or a file. Any failing
 * OpenSSL step throws runtime_error through Check.
 */
#include "tests/support/TestCertificateAuthority.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <stdexcept>

namespace {

struct BioDeleter {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
struct ExtensionDeleter {
  void operator()(X509_EXTENSION* extension) const { X509_EXTENSION_free(extension); }
};

std::atomic<int> g_nextId{1};  // names of files and serial numbers, unique in the process

void Check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("TestCertificateAuthority: ") + what);
}

using Key = std::unique_ptr<EVP_PKEY, void (*)(EVP_PKEY*)>;
using Certificate = std::unique_ptr<X509, void (*)(X509*)>;

Key NewKey() {
  Key key(EVP_EC_gen("P-256"), &EVP_PKEY_free);
  Check(key != nullptr, "cannot make a key");
  return key;
}

// Adds one v3 extension written in the openssl.cnf notation; `issuer` and
// `subject` are what the key identifiers are taken from.
void AddExtension(X509* subject, X509* issuer, int nid, const char* value) {
  X509V3_CTX context;
  // Giving both certificates lets "hash" derive the subject key identifier from the subject's
  // public key, and "keyid:always" copy the issuer's subject key identifier.
  X509V3_set_ctx(&context, issuer, subject, nullptr, nullptr, 0);
  const std::unique_ptr<X509_EXTENSION, ExtensionDeleter> extension(
      X509V3_EXT_nconf_nid(nullptr, &context, nid, value));
  Check(extension != nullptr && X509_add_ext(subject, extension.get(), -1) == 1, "cannot add an extension");
}

// A certificate for `key` named `commonName`, not yet signed and without
// extensions. The issuer name is the subject's own until set otherwise.
Certificate NewCertificate(EVP_PKEY* key, const std::string& commonName) {
  Certificate cert(X509_new(), &X509_free);
  Check(cert != nullptr, "cannot make a certificate");
  X509* x = cert.get();
  X509_NAME* name = X509_get_subject_name(x);
  const bool ok = X509_set_version(x, X509_VERSION_3) == 1 &&
                  ASN1_INTEGER_set(X509_get_serialNumber(x), g_nextId++) == 1 &&
                  X509_gmtime_adj(X509_getm_notBefore(x), -3600) != nullptr &&
                  X509_gmtime_adj(X509_getm_notAfter(x), 86400) != nullptr && X509_set_pubkey(x, key) == 1 &&
                  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                                             reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1,
                                             0) == 1 &&
                  X509_set_issuer_name(x, name) == 1;
  Check(ok, "cannot fill in a certificate");
  return cert;
}

void WritePem(const std::filesystem::path& file, X509* cert) {
  const std::unique_ptr<BIO, BioDeleter> out(BIO_new_file(file.c_str(), "w"));
  Check(out != nullptr && PEM_write_bio_X509(out.get(), cert) == 1, "cannot write a certificate");
}

Certificate NewCaCertificate(EVP_PKEY* key, int id) {
  Certificate cert = NewCertificate(key, "Pavoke test CA " + std::to_string(id));
  // The CA certificate is its own issuer here. Its subject key identifier is required later,
  // because the server certificate's authority key identifier is taken from it.
  AddExtension(cert.get(), cert.get(), NID_basic_constraints, "critical,CA:TRUE");
  AddExtension(cert.get(), cert.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
  AddExtension(cert.get(), cert.get(), NID_subject_key_identifier, "hash");
  Check(X509_sign(cert.get(), key, EVP_sha256()) > 0, "cannot sign the CA certificate");
  return cert;
}

void WritePem(const std::filesystem::path& file, EVP_PKEY* key) {
  const std::unique_ptr<BIO, BioDeleter> out(BIO_new_file(file.c_str(), "w"));
  Check(out != nullptr && PEM_write_bio_PrivateKey(out.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1,
        "cannot write a key");
}

}  // namespace

TestCertificateAuthority::TestCertificateAuthority(const std::filesystem::path& folder)
    : m_folder(folder), m_id(g_nextId++), m_key(NewKey()), m_cert(NewCaCertificate(m_key.get(), m_id)) {
  m_certFile = (m_folder / ("ca-" + std::to_string(m_id) + ".pem")).string();
  WritePem(m_certFile, m_cert.get());
}

TestCertificateAuthority::ServerFiles TestCertificateAuthority::IssueServerCertificate(
    const std::string& hostName) const {
  auto key = NewKey();
  auto cert = NewCertificate(key.get(), hostName);
  // This must be done before X509_sign, since the signature covers the issuer name.
  Check(X509_set_issuer_name(cert.get(), X509_get_subject_name(m_cert.get())) == 1, "cannot set the issuer");
  AddExtension(cert.get(), m_cert.get(), NID_basic_constraints, "critical,CA:FALSE");
  AddExtension(cert.get(), m_cert.get(), NID_key_usage, "critical,digitalSignature");
  AddExtension(cert.get(), m_cert.get(), NID_ext_key_usage, "serverAuth");
  // TLS clients match the requested host against this DNS entry.
  AddExtension(cert.get(), m_cert.get(), NID_subject_alt_name, ("DNS:" + hostName).c_str());
  // "keyid:always" fails unless the CA certificate carries a subject key identifier, and Check
  // then throws.
  AddExtension(cert.get(), m_cert.get(), NID_authority_key_identifier, "keyid:always");
  Check(X509_sign(cert.get(), m_key.get(), EVP_sha256()) > 0, "cannot sign a server certificate");

  // For example, m_id 1, host "localhost" and counter value 4 give server-1-localhost-4.pem and
  // server-1-localhost-4.key.
  const std::string stem = "server-" + std::to_string(m_id) + "-" + hostName + "-" + std::to_string(g_nextId++);
  ServerFiles files{(m_folder / (stem + ".pem")).string(), (m_folder / (stem + ".key")).string()};
  WritePem(files.certFile, cert.get());
  WritePem(files.keyFile, key.get());
  return files;
}
