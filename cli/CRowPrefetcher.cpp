#include "cli/CRowPrefetcher.h"

#include <utility>

CRowPrefetcher::CRowPrefetcher(std::wstring archive, std::vector<CArchiveReader::Box> boxes)
    : m_archive(std::move(archive)), m_boxes(std::move(boxes)), m_thread([this] { Read(); }) {}

CRowPrefetcher::~CRowPrefetcher() {
  {
    const std::lock_guard lock(m_mutex);
    m_stop = true;
  }
  m_changed.notify_all();
  m_thread.join();
}

void CRowPrefetcher::Read() {
  try {
    const CArchiveReader reader(m_archive);
    for (const CArchiveReader::Box box : m_boxes) {
      const auto walk = reader.forEachMessage(box, CArchiveReader::Order::OldestFirst, true,
                                              [&](CArchiveReader::Row& row) { return Add(row, box); });
      {
        const std::lock_guard lock(m_mutex);
        m_skipped += walk.skipped;
      }
      // A batch holds the rows of one box.
      if (!Publish()) break;
    }
    Finish(nullptr);
  } catch (...) {
    Finish(std::current_exception());
  }
}

// Moves the row into the batch being filled by swapping strings, so the
// reader refills the strings of a row already written: no copies, and no
// allocations once the strings have grown. False once the writer wants no
// more.
bool CRowPrefetcher::Add(CArchiveReader::Row& row, CArchiveReader::Box box) {
  Batch& batch = m_batches[m_fill];
  if (!m_filling) {
    // The batch is the reader's only once the writer has given it back.
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return m_stop || !batch.full; });
    if (m_stop) return false;
    m_filling = true;
    batch.count = 0;
    batch.box = box;
  }
  CArchiveReader::Row& slot = batch.rows[batch.count++];
  slot.id = row.id;
  slot.userId = row.userId;
  slot.nickname.swap(row.nickname);
  slot.title.swap(row.title);
  slot.dateTime.swap(row.dateTime);
  slot.body.swap(row.body);
  return batch.count < kRowsPerBatch || Publish();
}

// Hands the batch being filled, if it holds rows, to the writer.
bool CRowPrefetcher::Publish() {
  if (!m_filling) return true;
  Batch& batch = m_batches[m_fill];
  {
    const std::lock_guard lock(m_mutex);
    if (m_stop) return false;
    batch.full = true;
  }
  m_changed.notify_all();
  m_filling = false;
  m_fill = (m_fill + 1) % kBatches;
  return true;
}

void CRowPrefetcher::Finish(std::exception_ptr error) {
  {
    const std::lock_guard lock(m_mutex);
    m_error = std::move(error);
    m_finished = true;
  }
  m_changed.notify_all();
}

const CArchiveReader::Row* CRowPrefetcher::Next(CArchiveReader::Box& box) {
  Batch* batch = &m_batches[m_drain];
  if (m_draining && m_position == batch->count) {
    // Done with this batch: give it back to the reader.
    {
      const std::lock_guard lock(m_mutex);
      batch->full = false;
    }
    m_changed.notify_all();
    m_draining = false;
    m_drain = (m_drain + 1) % kBatches;
    batch = &m_batches[m_drain];
  }
  if (!m_draining) {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return batch->full || m_finished; });
    if (!batch->full) {
      if (m_error) std::rethrow_exception(std::exchange(m_error, nullptr));
      return nullptr;
    }
    m_draining = true;
    m_position = 0;
  }
  box = batch->box;
  return &batch->rows[m_position++];
}

std::size_t CRowPrefetcher::skipped() const {
  const std::lock_guard lock(m_mutex);
  return m_skipped;
}
