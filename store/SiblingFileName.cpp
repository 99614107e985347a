/*
 * Derives a side file's name from the archive's name.
 */
#include "store/SiblingFileName.h"

std::wstring SiblingFileName(const std::wstring& archiveFileName, const std::wstring& suffix) {
  const std::wstring extension = L".db";
  std::wstring stem = archiveFileName;
  // The ".db" must follow something other than '/', so "dir/.db" keeps its whole name.
  const bool hasExtension = stem.size() > extension.size() && stem.ends_with(extension) &&
                            stem[stem.size() - extension.size() - 1] != L'/';
  if (hasExtension) stem.resize(stem.size() - extension.size());
  return stem + suffix;
}
