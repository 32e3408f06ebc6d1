// SPDX-License-Identifier: GPL-3.0-or-later
// The signals that end a session cannot be watched: the system gave no descriptor or no thread
// for it. Told in the user's language with the system's reason, as every other failure is.
#pragma once

#include <string>
#include <system_error>

namespace lirandol {

class SignalsNotWatched : public std::system_error {
  public:
    explicit SignalsNotWatched(std::error_code code);
    // "Не удалось запустить поток, ждущий сигналов. (Слишком много открытых файлов)"
    const char* what() const noexcept override { return text_.c_str(); }

  private:
    std::string text_;
};

}  // namespace lirandol
