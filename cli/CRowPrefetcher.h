#pragma once
// Reads the messages of an export's boxes on a thread of its own, a few
// batches ahead of the thread that writes them, so reading the archive
// (SQLite and the UTF-16 to UTF-8 conversion) and writing the export run side
// by side. At most kBatches * kRowsPerBatch rows are held at any time: memory
// stays flat whatever the archive's size.
//
// Given a formatter factory, it also hands out each batch as the export's
// bytes, and whichever thread is free does the formatting: the writer formats
// the oldest batch if it is still unformatted when its turn comes, and the
// reader, when it is ahead and has no free batch to fill, formats the newest
// one. Formatting is the larger part of the work, so both cores share it.
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cli/CMessageFormatter.h"
#include "store/CArchiveReader.h"

class CRowPrefetcher {
 public:
  // Starts reading `boxes` of `archive`, each oldest first. With
  // `makeFormatter`, batches are taken with NextBytes; without it, rows are
  // taken with Next.
  CRowPrefetcher(std::wstring archive, std::vector<CArchiveReader::Box> boxes,
                 MessageFormatterFactory makeFormatter = nullptr);
  // Stops the reading thread (at its next row) and waits for it.
  ~CRowPrefetcher();
  CRowPrefetcher(const CRowPrefetcher&) = delete;
  CRowPrefetcher& operator=(const CRowPrefetcher&) = delete;

  // The next row and its box, valid until the next call; nullptr after the
  // last one. Rethrows what the reading thread threw (the sqlite3plus
  // exceptions), after the rows read before it.
  const CArchiveReader::Row* Next(CArchiveReader::Box& box);
  // The formatted bytes of the next few messages (`messages` of them), valid
  // until the next call; nullptr after the last. Rethrows as Next does, and
  // what formatting on this thread threw.
  const std::string* NextBytes(std::size_t& messages);
  // Rows skipped for want of a usable message id; complete once Next or
  // NextBytes has returned nullptr.
  std::size_t skipped() const;

 private:
  static constexpr std::size_t kBatches = 8;
  static constexpr std::size_t kRowsPerBatch = 64;

  enum class State {
    Free,        // the reader's to fill
    Read,        // rows ready, not formatted
    Formatting,  // a thread is formatting it
    Formatted,   // bytes ready
  };

  struct Batch {
    std::vector<CArchiveReader::Row> rows = std::vector<CArchiveReader::Row>(kRowsPerBatch);
    std::size_t count = 0;
    CArchiveReader::Box box = CArchiveReader::Box::Inbox;
    State state = State::Free;
    std::string bytes;
  };

  // Reader thread.
  void Read();
  bool Add(CArchiveReader::Row& row, CArchiveReader::Box box);
  bool Publish();
  bool HelpFormat(std::unique_lock<std::mutex>& lock);
  void Finish(std::exception_ptr error);

  // Writer thread.
  Batch* TakeOldest(bool formatted);

  const std::wstring m_archive;
  const std::vector<CArchiveReader::Box> m_boxes;
  std::vector<Batch> m_batches = std::vector<Batch>(kBatches);

  mutable std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_stop = false;      // the writer wants no more rows
  bool m_finished = false;  // the reader has published everything
  std::exception_ptr m_error;
  std::size_t m_skipped = 0;

  // Reader thread only.
  const std::unique_ptr<CMessageFormatter> m_readerFormatter;  // null: rows only
  std::size_t m_fill = 0;  // the batch the reader fills
  bool m_filling = false;  // the reader has m_fill's batch
  bool m_readerHelps = true;  // false once formatting failed on the reader

  // Writer thread only.
  const std::unique_ptr<CMessageFormatter> m_writerFormatter;
  std::size_t m_drain = 0;  // the batch the writer holds or waits for
  bool m_holding = false;   // the writer holds m_drain's batch
  std::size_t m_position = 0;

  std::thread m_thread;  // last: started once everything above exists
};
