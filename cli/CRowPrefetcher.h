#pragma once
// Reads the messages of an export's boxes on a thread of its own, a few
// batches ahead of the thread that writes them, so reading the archive
// (SQLite and the UTF-16 to UTF-8 conversion) and writing the export run side
// by side. At most kBatches * kRowsPerBatch rows are held at any time: memory
// stays flat whatever the archive's size.
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "store/CArchiveReader.h"

class CRowPrefetcher {
 public:
  // Starts reading `boxes` of `archive`, each oldest first.
  CRowPrefetcher(std::wstring archive, std::vector<CArchiveReader::Box> boxes);
  // Stops the reading thread (at its next row) and waits for it.
  ~CRowPrefetcher();
  CRowPrefetcher(const CRowPrefetcher&) = delete;
  CRowPrefetcher& operator=(const CRowPrefetcher&) = delete;

  // The next row and its box, valid until the next call; nullptr after the
  // last one. Rethrows what the reading thread threw (the sqlite3plus
  // exceptions), after the rows read before it.
  const CArchiveReader::Row* Next(CArchiveReader::Box& box);
  // Rows skipped for want of a usable message id; complete once Next has
  // returned nullptr.
  std::size_t skipped() const;

 private:
  static constexpr std::size_t kBatches = 4;
  static constexpr std::size_t kRowsPerBatch = 64;

  struct Batch {
    std::vector<CArchiveReader::Row> rows = std::vector<CArchiveReader::Row>(kRowsPerBatch);
    std::size_t count = 0;
    CArchiveReader::Box box = CArchiveReader::Box::Inbox;
    bool full = false;  // filled by the reader, not yet drained by the writer
  };

  void Read();
  bool Add(CArchiveReader::Row& row, CArchiveReader::Box box);
  bool Publish();
  void Finish(std::exception_ptr error);

  const std::wstring m_archive;
  const std::vector<CArchiveReader::Box> m_boxes;
  std::vector<Batch> m_batches = std::vector<Batch>(kBatches);

  mutable std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_stop = false;      // the writer wants no more rows
  bool m_finished = false;  // the reader has published everything
  std::exception_ptr m_error;
  std::size_t m_skipped = 0;

  std::size_t m_fill = 0;   // the batch the reader fills (reader thread only)
  bool m_filling = false;   // the reader has m_fill's batch (reader thread only)
  std::size_t m_drain = 0;  // the batch the writer drains (writer thread only)
  std::size_t m_position = 0;
  bool m_draining = false;

  std::thread m_thread;  // last: started once everything above exists
};
