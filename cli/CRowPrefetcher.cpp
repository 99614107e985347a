#include "cli/CRowPrefetcher.h"

#include <stdexcept>
#include <utility>

CRowPrefetcher::CRowPrefetcher(std::wstring archive, std::vector<CArchiveReader::Box> boxes,
                               MessageFormatterFactory makeFormatter)
    : m_archive(std::move(archive)),
      m_boxes(std::move(boxes)),
      // Both formatters are made here, on the caller's thread: making them
      // may touch library state shared between threads.
      m_readerFormatter(makeFormatter ? makeFormatter() : nullptr),
      m_writerFormatter(makeFormatter ? makeFormatter() : nullptr),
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
      const auto walk = reader.forEachMessage(box, CArchiveReader::Order::OldestFirst, true,
                                              [&](CArchiveReader::Row& row) { return Add(row, box); });
      {
        const std::lock_guard lock(m_mutex);
        m_skipped += walk.skipped;
      }
      // A batch holds the rows of one box.
      if (!Publish()) break;
    }
    // Nothing left to read: help with the batches still unformatted.
    std::unique_lock lock(m_mutex);
    while (!m_stop && HelpFormat(lock)) {
    }
    lock.unlock();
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
    // The batch is the reader's only once the writer has given it back;
    // until then the reader formats what it can instead of waiting.
    std::unique_lock lock(m_mutex);
    while (!m_stop && batch.state != State::Free) {
      if (!HelpFormat(lock)) m_changed.wait(lock);
    }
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
    batch.state = State::Read;
  }
  m_changed.notify_all();
  m_filling = false;
  m_fill = (m_fill + 1) % kBatches;
  return true;
}

// Formats the newest unformatted batch (the one the writer reaches last), with
// the lock released meanwhile. False when there is none to format.
bool CRowPrefetcher::HelpFormat(std::unique_lock<std::mutex>& lock) {
  if (!m_readerFormatter || !m_readerHelps) return false;
  Batch* newest = nullptr;
  for (std::size_t back = 1; back <= kBatches && newest == nullptr; ++back) {
    Batch& batch = m_batches[(m_fill + kBatches - back) % kBatches];
    if (batch.state == State::Read) newest = &batch;
  }
  if (newest == nullptr) return false;
  newest->state = State::Formatting;
  lock.unlock();
  bool formatted = false;
  try {
    m_readerFormatter->Format({newest->rows.data(), newest->count}, newest->box, newest->bytes);
    formatted = true;
  } catch (...) {
    // Handed back unformatted: the writer formats it itself, and a failure
    // that is not this thread's own then reaches the caller from there.
    m_readerHelps = false;
  }
  lock.lock();
  newest->state = formatted ? State::Formatted : State::Read;
  m_changed.notify_all();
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

// Gives the batch held back to the reader and waits for the next one, read
// (and, when `formatted`, formatted). nullptr after the last batch.
CRowPrefetcher::Batch* CRowPrefetcher::TakeOldest(bool formatted) {
  std::unique_lock lock(m_mutex);
  if (m_holding) {
    m_batches[m_drain].state = State::Free;
    m_changed.notify_all();
    m_holding = false;
    m_drain = (m_drain + 1) % kBatches;
  }
  Batch& batch = m_batches[m_drain];
  m_changed.wait(lock, [&] {
    return batch.state == State::Read || batch.state == State::Formatted ||
           (batch.state == State::Free && m_finished);
  });
  if (batch.state == State::Free) {
    if (m_error) std::rethrow_exception(std::exchange(m_error, nullptr));
    return nullptr;
  }
  m_holding = true;
  if (formatted && batch.state == State::Read) {
    batch.state = State::Formatting;
    lock.unlock();
    m_writerFormatter->Format({batch.rows.data(), batch.count}, batch.box, batch.bytes);
    lock.lock();
    batch.state = State::Formatted;
  }
  return &batch;
}

const CArchiveReader::Row* CRowPrefetcher::Next(CArchiveReader::Box& box) {
  if (!m_holding || m_position == m_batches[m_drain].count) {
    if (TakeOldest(false) == nullptr) return nullptr;
    m_position = 0;
  }
  const Batch& batch = m_batches[m_drain];
  box = batch.box;
  return &batch.rows[m_position++];
}

const std::string* CRowPrefetcher::NextBytes(std::size_t& messages) {
  if (!m_writerFormatter) throw std::logic_error("NextBytes needs a formatter");
  const Batch* batch = TakeOldest(true);
  if (batch == nullptr) return nullptr;
  messages = batch->count;
  return &batch->bytes;
}

std::size_t CRowPrefetcher::skipped() const {
  const std::lock_guard lock(m_mutex);
  return m_skipped;
}
