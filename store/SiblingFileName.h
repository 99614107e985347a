#pragma once
// The names of the files the program keeps beside an archive: the archive's
// name without ".db", then the file's own suffix ("mixi_001.db" ->
// "mixi_001.runs.db", "mixi_001.warc.gz"). A name without ".db" keeps all
// of it ("archive.sqlite" -> "archive.sqlite.warc.gz"); ".db" alone is no
// extension.
#include <string>

std::wstring SiblingFileName(const std::wstring& archiveFileName, const std::wstring& suffix);
