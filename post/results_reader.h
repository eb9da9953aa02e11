#pragma once
// Reading a problem's results file ("KR" " 310", beside the problem file
// with the extension ".res") for the results document.
//
// Layout as read here (little-endian): "KR", " 310", the 38-byte header
// block (u16 layer count at block offset 6, i32 record size at offset 16).
// A time-dependent problem (kinds 3 and 7) whose header has at least one
// layer and a record size above 0 then holds one f32 time per layer and the
// layer records of record-size bytes each; layer i starts at (end of the
// times) + i x record size. Any other file holds one solution right after
// the header.
//
// A layer record, every value f32, in this order: the circuit block when
// the problem has a circuit (i32 n, then n pairs); for every vertex in the
// solved region U, one field vector (or one per sector of a multi-valued
// vertex), dU/dt for kind 7; for every solved edge and each of its interior
// nodes U, the vector, a far-side vector for a two-sided edge, dU/dt for
// kind 7 beside a conducting block; for every solved block the source
// voltage value (kind 7, conducting), then per inner node U, vector and
// dU/dt (kind 7, conducting). The document reads the nodes
// (ShowDoc::ReadLayerRecord); every node records the offset of its U within
// the record, which CTimeTrend uses to read single points of other layers.
//
// Failures: a wrong signature or a version above " 310" is
// CArchiveException 5; a short file CFileException 14 with the path; a
// layer count, record size or layer index the file cannot hold is
// CArchiveException 5 naming what is wrong. A missing file reads as a short
// one (file exception 14).
//
// `ShowSpace::CResult` (header check, time layers, `SelectLayer`, `SelectLayerByTime`,
// `LoadLayer`, `ReleaseFile`), `ShowDoc::ReadLayerRecord` (the layer record into the node records,
// sectors of multi-valued vertices, offsets for trends), `CTimeSlice`, `CTimeTrend` (one point
// through every layer).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "post/post_mesh.h"

class CFile;
class CProblemDoc;

namespace ShowSpace {

class ShowDoc;

// One time layer: its time and the file offset of its record.
struct TimeLayer {
    float time = 0.0f;
    std::int64_t offset = 0;
};

class CResult {
  public:
    // Remembers the document and its problem; no file, no layers.
    explicit CResult(ShowDoc& doc);
    virtual ~CResult();
    CResult(const CResult&) = delete;
    CResult& operator=(const CResult&) = delete;

    // Opens the results file (denying writes to others), checks its header
    // and indexes the layers. A static problem gets no layer; its solution
    // follows the header. A time-dependent one gets a layer per stored time,
    // or one layer at time 0 right after the header when the header has no
    // layers or a record size of 0. Every layer record must lie in the file.
    void ReadHeader();
    // n = 0 the first layer, -1 the last, else layer n; then LoadLayer with
    // it (null when there are no layers). An index outside the layers is
    // CArchiveException 5.
    void SelectLayer(int n);
    // Loads the first layer whose time equals t to 5 significant digits and
    // answers it; null (nothing loaded) when none does.
    const TimeLayer* SelectLayerByTime(double t);
    // A given layer: seek to it, make it current, pass its time to the
    // document (SetLayerTime). In every case the document then reads a
    // layer record from the file's position and is marked modified.
    void LoadLayer(const TimeLayer* layer);

    // The number of indexed layers, or the header's layer count when none
    // are indexed; the outputs (when given) receive the first layer's offset
    // (0 without layers) and the record size.
    int GetLayerCount(std::int64_t* firstOffset = nullptr,
                      std::int32_t* recordSize = nullptr) const;
    // The times of all layers, in order.
    std::vector<float> GetLayerTimes() const;
    const std::vector<TimeLayer>& GetLayers() const { return m_Layers; }
    const TimeLayer* GetCurrentLayer() const { return m_pCurrent; }
    std::int32_t GetRecordSize() const { return m_nRecordSize; }
    int GetHeaderLayerCount() const { return m_nHeaderLayers; }
    const std::string& GetPath() const { return m_strPath; }
    bool IsOpen() const { return m_bOpen; }
    // The open results file (valid while IsOpen).
    CFile& File() { return *m_pFile; }

    // Closes the file when forced or when the problem is not time-dependent
    // (the linked result likewise); answers whether this file is still open.
    bool ReleaseFile(bool forced);
    // Closes the file; clears and deletes the linked result.
    void Clear();

  private:
    ShowDoc& m_Doc;
    CProblemDoc* m_pProblem;
    std::unique_ptr<CFile> m_pFile;
    bool m_bOpen = false;
    std::unique_ptr<CResult> m_pLinked;  // never set by this family
    std::vector<TimeLayer> m_Layers;
    const TimeLayer* m_pCurrent = nullptr;
    std::int32_t m_nRecordSize = 0;
    int m_nHeaderLayers = 0;
    // Where the solution of a static result begins (after the header).
    std::int64_t m_nSolutionOffset = 0;
    std::string m_strPath;
};

// One sample of a point's trend: the interpolated point record of one
// layer, the block's source voltage value of that layer and the layer time.
class CTimeSlice {
  public:
    CTimeSlice() = default;
    virtual ~CTimeSlice() = default;
    CTimeSlice(const CTimeSlice&) = default;
    CTimeSlice& operator=(const CTimeSlice&) = default;

    FieldPoint point;
    float blockValue = 0.0f;
    double time = 0.0;
};

// The values of one point in every time layer.
class CTimeTrend {
  public:
    CTimeTrend() = default;
    virtual ~CTimeTrend() = default;
    CTimeTrend(const CTimeTrend&) = default;
    CTimeTrend& operator=(const CTimeTrend&) = default;

    // Sample n, or null when n is negative or not below the count.
    const CTimeSlice* GetSample(int n) const;
    int GetCount() const { return static_cast<int>(m_Samples.size()); }
    // n samples as constructed (all zero).
    void Resize(int n);

    // The trend of point (x, y) of triangle `triangle` (a half of it) of
    // `block`: one sample per layer, read from a newly opened results file
    // at each node's stored offset, interpolated linearly in the triangle.
    // Without a solved block the samples stay as constructed (with the layer
    // times) and no file is read. The live node records are left as they
    // were. Always 0; file failures throw (file exception 14 when short).
    int Read(ShowDoc& doc, PostBlock* block, const HalfEdge* triangle, float x, float y);

  private:
    std::vector<CTimeSlice> m_Samples;
};

// True when a and b agree to 5 significant digits.
bool NearlyEqual5(double a, double b);

}  // namespace ShowSpace
