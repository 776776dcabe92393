// Standard error shared by the jobs of a batch: whole lines, and a progress line that other
// lines do not break into.
#ifndef TIVORNA_BATCH_CONSOLE_H
#define TIVORNA_BATCH_CONSOLE_H

#include <mutex>
#include <string>

namespace tivorna {

class console {
 public:
  // With progress on a terminal, the progress line is redrawn in place; elsewhere each update
  // is a line of its own.
  explicit console(bool terminal) : terminal_(terminal) {}

  // "tivorna: " and the text, as one line.
  void say(const std::string& text);

  void show_progress(const std::string& text);

  // Ends the progress line, so that what follows starts on a line of its own.
  void end_progress();

  // The batch's last line: the progress line goes, and no progress is shown after it.
  void say_last(const std::string& text);

 private:
  void write(const std::string& bytes);

  std::mutex mutex_;
  bool terminal_;
  std::string progress_;  // the progress line shown on the terminal, if any
  bool ended_ = false;
};

}  // namespace tivorna

#endif
