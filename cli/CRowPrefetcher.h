#pragma once
// Reads the messages of an export's boxes on a thread of its own, a few
// batches ahead of the thread that formats and writes them, so reading the
// archive (SQLite and the UTF-16 to UTF-8 conversion) and writing the export
// run side by side. At most kBatches * kRowsPerBatch rows are held at any
// time, besides the minute the archive reader holds to order it: memory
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
  // Starts reading `boxes` of `archive`, one after another, each in `order`;
  // without `withBody` the rows' bodies are left empty.
  CRowPrefetcher(std::wstring archive, std::vector<CArchiveReader::Box> boxes, CArchiveReader::Order order,
                 bool withBody);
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
  static constexpr std::size_t kBatches = 8;
  static constexpr std::size_t kRowsPerBatch = 64;

  struct Batch {
    std::vector<CArchiveReader::Row> rows = std::vector<CArchiveReader::Row>(kRowsPerBatch);
    std::size_t count = 0;
    CArchiveReader::Box box = CArchiveReader::Box::Inbox;
    bool ready = false;  // true: the caller's to take; false: the reader's to fill
  };

  // Reader thread.
  void Read();
  bool Add(CArchiveReader::Row& row, CArchiveReader::Box box);
  bool Publish();
  void Finish(std::exception_ptr error);

  // Caller's thread.
  bool TakeNextBatch();

  const std::wstring m_archive;
  const std::vector<CArchiveReader::Box> m_boxes;
  const CArchiveReader::Order m_order;
  const bool m_withBody;
  std::vector<Batch> m_batches = std::vector<Batch>(kBatches);

  mutable std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_stop = false;      // the caller wants no more rows
  bool m_finished = false;  // the reader has published everything
  std::exception_ptr m_error;
  std::size_t m_skipped = 0;

  // Reader thread only.
  std::size_t m_fill = 0;  // the batch the reader fills
  bool m_filling = false;  // the reader has m_fill's batch

  // Caller's thread only.
  std::size_t m_drain = 0;  // the batch the caller holds or waits for
  bool m_holding = false;   // the caller holds m_drain's batch
  std::size_t m_position = 0;

  std::thread m_thread;  // last: started once everything above exists
};
