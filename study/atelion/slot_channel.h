#pragma once
// The channel between the study program and one of its worker slots
// (Atelpoint --slot FOLDER --channel FD): one end of a stream socket pair,
// the other end inherited by the slot, so no other process can reach it
// and whichever side waits is woken the moment there is something to read.
// Messages are lines ended by LF, their fields separated by a tab; the data
// of a point stays in files in the slot's private folder.
//
// To the slot:
//   OBJECT <file>            a slot object file: the library to load, once,
//                            before any point
//   POINT <request> <result> solve the request file, write the result file;
//                            a slot may be handed its next point while it
//                            solves one: points are solved in the order
//                            they were handed over
//   WITHDRAW                 the points handed over before this message
//                            that the slot has not begun are not solved
//   QUIT                     end (so does the end of the stream)
// From the slot:
//   READY                    the object is loaded and initialised and the
//                            slot's Calvex runs
//   FAILED <text>            the object cannot be loaded; every point
//                            handed to the slot fails with the text
//   DONE                     the result file of the oldest point handed
//                            over and not yet answered is written
//   WITHDRAWN                that point was withdrawn before it was begun:
//                            no result file
// Every point handed over is answered, in order, by DONE or WITHDRAWN. A
// slot ends after a point that was not solved (its object or its Calvex
// may be unusable), leaving the points handed to it after that one
// unbegun, and when its folder or a file it is handed is refused.
//
// No message is longer than kSlotMaxLineBytes (256 KiB: the two paths of a
// POINT take at most 2 x 4096 bytes; a FAILED text is cut to fit). A longer
// line, ended or not, is no message of this protocol: the reader ends the
// channel there with an error instead of holding the line, so a peer that
// sends bytes without a line end costs the reader no more than this much
// memory.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace Atelion {

inline constexpr const char* kSlotObjectMessage = "OBJECT";
inline constexpr const char* kSlotPointMessage = "POINT";
inline constexpr const char* kSlotWithdrawMessage = "WITHDRAW";
inline constexpr const char* kSlotQuitMessage = "QUIT";
inline constexpr const char* kSlotReadyMessage = "READY";
inline constexpr const char* kSlotFailedMessage = "FAILED";
inline constexpr const char* kSlotDoneMessage = "DONE";
inline constexpr const char* kSlotWithdrawnMessage = "WITHDRAWN";

inline constexpr std::size_t kSlotMaxLineBytes = 256 * 1024;

// The fields of a message, tabs and line ends taken out of each field so a
// field can never start a message of its own; a message that would be
// longer than kSlotMaxLineBytes is cut to that length (only a FAILED text
// can be so long).
std::string SlotMessage(const std::vector<std::string>& fields);
std::vector<std::string> SlotFields(const std::string& line);

// Sends a whole line on the socket `fd` (never raises SIGPIPE); false when
// the other end has gone.
bool SendSlotLine(int fd, const std::string& line);

// The lines that arrive on one socket. Reading n waiting lines costs time
// in proportion to their bytes, however many wait at once: each byte is
// received into the buffer once, looked at for a line end once, copied out
// into its line once and moved to the buffer's front at most once (only the
// unfinished line behind the last complete one moves).
class SlotChannel {
  public:
    explicit SlotChannel(int fd) : m_fd(fd) {}
    int Fd() const { return m_fd; }
    // Takes what has arrived, without waiting, and appends the complete
    // lines to `lines`. False once the other end has closed, the socket
    // failed or a line was too long (Error): the lines that came before are
    // still given.
    bool Take(std::vector<std::string>* lines);
    // Waits without a time limit until a line has arrived, the channel has
    // ended (as for Take), or `wakeFd` (when not -1) becomes readable. The
    // next line, or false (ended, or woken by `wakeFd` with no line
    // waiting).
    bool Next(std::string* line, int wakeFd);
    // Why this reader ended the channel itself: a line longer than
    // kSlotMaxLineBytes came; empty while it has not (a peer that closed
    // or a failed socket is no error of the reader's).
    const std::string& Error() const { return m_error; }
    // The bytes this reader has handled so far, each time it handled them
    // (received into its buffer, looked through for a line end, cut out
    // into a line, moved to the buffer's front): at most four times the
    // bytes received, however they were split.
    std::uint64_t BytesHandled() const { return m_handled; }

  private:
    // Reads what has arrived, without waiting, and cuts the complete lines
    // into m_ready.
    void Fill();
    // Cuts the complete lines of m_buffer into m_ready; ends the channel
    // (m_error) at a line longer than kSlotMaxLineBytes.
    void CutLines();

    int m_fd;
    std::string m_buffer;       // the unfinished line (and nothing before it)
    std::size_t m_scanned = 0;  // m_buffer up to here holds no line end
    std::deque<std::string> m_ready;
    bool m_closed = false;
    std::string m_error;
    std::uint64_t m_handled = 0;
};

// Waits without a time limit until one of `fds` can be read (or has
// closed).
void WaitReadable(const std::vector<int>& fds);

}  // namespace Atelion
