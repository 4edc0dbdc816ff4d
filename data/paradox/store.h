#pragma once
// Internal: a data-type file (.DB or secondary .X) held in memory in plain form, block by
// block, with the operations the writer needs (insert in key order, split, free list).
#include "data/paradox/format.h"

#include <functional>

namespace wertal::paradox::detail {

class BlockFile {
public:
    // Loads and decrypts path. password: checked against the header when encrypted.
    void load(const QString& path, const QByteArray* password, bool checkPassword);
    QByteArray serialize() const;  // header + blocks, encrypted like the original

    QString path;
    QByteArray header;  // plain header bytes (headerSize)
    Header h;
    QVector<QByteArray> blocks;  // plain blocks; blocks[i] is block number i+1
    int blockSize = 0, recSize = 0;
    quint32 key = 0;  // encryption of the blocks (0: plain)
    bool dirty = false;
    int shortTail = 0;  // bytes the file's last block lacked (written up to its last record)

    int blockCount() const { return int(blocks.size()); }
    int count(int b) const;  // records in block b (1-based)
    int next(int b) const { return rd16(blocks[b - 1].constData()); }
    int prev(int b) const { return rd16(blocks[b - 1].constData() + 2); }
    void setNext(int b, int v) { wr16(blocks[b - 1].data(), quint16(v)); }
    void setPrev(int b, int v) { wr16(blocks[b - 1].data() + 2, quint16(v)); }
    void setCount(int b, int n);
    int capacity() const { return (blockSize - 6) / recSize; }
    const char* rec(int b, int i) const { return blocks[b - 1].constData() + 6 + i * recSize; }
    char* recw(int b, int i) { return blocks[b - 1].data() + 6 + i * recSize; }

    // Logical order of the data blocks from the header's first block; throws on loops or
    // links out of range.
    QVector<int> chain() const;
    // The chain block that would hold key (the last one whose first key is not greater);
    // 0 when the table has no data block.
    int blockForKey(const char* key, const std::function<int(const char*, const char*)>& cmp) const;
    QVector<int> freeList() const;

    // Keyed insert: goes into the block holding the preceding key. Returns (block, slot).
    QPair<int, int> insertKeyed(const QByteArray& rec, int keyBytes,
                                const std::function<int(const char*, const char*)>& cmp);
    QPair<int, int> append(const QByteArray& rec);  // unkeyed: at the end of the last block
    void remove(int b, int slot);
    void refreshHeaderCounters();  // record count, block counters, last block

private:
    // Position in the valid chain (chain() called first) of the block blockForKey gives.
    int chainIndexForKey(const char* key, const std::function<int(const char*, const char*)>& cmp) const;
    mutable QVector<int> m_chain;
    mutable bool m_chainValid = false;
    int allocBlock();  // from the free list or a new block at the end
    void insertAt(int b, int slot, const QByteArray& rec);
};

// Key comparison for a file's key fields (by field type and sort order).
std::function<int(const char*, const char*)> keyComparator(const QVector<Field>& keyFields, const QString& sortOrder,
                                                           int cp);
int keyBytes(const QVector<Field>& fields, int keyCount);

// Primary-index (.PX / .Y) image built from a data file's block chain.
QByteArray buildIndexFile(const BlockFile& data, int keyCount, const QByteArray& oldIndex, const QString& indexPath,
                          quint32 key);

// Reads a plain file whole; devices, FIFOs and links to them are refused without waiting.
QByteArray readWholeFile(const QString& path);
// The header of a table or index file alone (its size is read from the file's third byte),
// opened like readWholeFile.
QByteArray readFileHeader(const QString& path);
// Real tables end before the last block's full size, that block written only up to its
// last record: pads such an image with zeros to whole blocks and returns the bytes added
// (0 when the file is whole, or cut short through records, which the caller reports).
int padShortLastBlock(QByteArray& file, const Header& h, const QString& path);

}  // namespace wertal::paradox::detail
