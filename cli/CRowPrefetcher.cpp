#include "cli/CRowPrefetcher.h"

#include <utility>

CRowPrefetcher::CRowPrefetcher(std::wstring archive, std::vector<CArchiveReader::Box> boxes,
                               CArchiveReader::Order order, bool withBody)
    : m_archive(std::move(archive)),
      m_boxes(std::move(boxes)),
      m_order(order),
      m_withBody(withBody),
      m_thread([this] { Read(); }) {}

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
      const auto walk =
          reader.forEachMessage(box, m_order, m_withBody, [&](CArchiveReader::Row& row) { return Add(row, box); });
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
// allocations once the strings have grown. False once the caller wants no
// more.
bool CRowPrefetcher::Add(CArchiveReader::Row& row, CArchiveReader::Box box) {
  Batch& batch = m_batches[m_fill];
  if (!m_filling) {
    // The batch is the reader's only once the caller has given it back.
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return m_stop || !batch.ready; });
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

// Hands the batch being filled, if it holds rows, to the caller.
bool CRowPrefetcher::Publish() {
  if (!m_filling) return true;
  {
    const std::lock_guard lock(m_mutex);
    if (m_stop) return false;
    m_batches[m_fill].ready = true;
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

// Gives the batch held back to the reader and waits for the next one. False
// after the last batch.
bool CRowPrefetcher::TakeNextBatch() {
  std::unique_lock lock(m_mutex);
  if (m_holding) {
    m_batches[m_drain].ready = false;
    m_changed.notify_all();
    m_holding = false;
    m_drain = (m_drain + 1) % kBatches;
  }
  const Batch& batch = m_batches[m_drain];
  // The reader publishes in order and finishes last: a batch not ready once
  // it has finished is past the end.
  m_changed.wait(lock, [&] { return batch.ready || m_finished; });
  if (!batch.ready) {
    if (m_error) std::rethrow_exception(std::exchange(m_error, nullptr));
    return false;
  }
  m_holding = true;
  m_position = 0;
  return true;
}

const CArchiveReader::Row* CRowPrefetcher::Next(CArchiveReader::Box& box) {
  if ((!m_holding || m_position == m_batches[m_drain].count) && !TakeNextBatch()) return nullptr;
  const Batch& batch = m_batches[m_drain];
  box = batch.box;
  return &batch.rows[m_position++];
}

std::size_t CRowPrefetcher::skipped() const {
  const std::lock_guard lock(m_mutex);
  return m_skipped;
}
