#pragma once
// The bytes of the WARC/1.1 records the page file holds (before compression).
#include <ctime>
#include <string>

struct KeptPage;

// A new record id: "<urn:uuid:…>" with a random (version 4) UUID. Throws
// std::runtime_error when the random source fails.
std::string NewRecordId();

// A WARC date: UTC, "YYYY-MM-DDThh:mm:ssZ".
std::string WarcDate(std::time_t when);

// The record that opens a page file named `fileName` (a bare file name).
std::string WarcinfoRecord(const std::string& fileName, std::time_t when);

// The response record for `page`: the kept head (see KeptHead), a blank line
// and the body, with its digests and the target URI.
std::string ResponseRecord(const KeptPage& page, std::time_t when);
