#pragma once
// Hands URLs and files to the desktop's default handler. Any thread.

#include "services/opener.h"

namespace wordloom::gtk {

class GtkOpener final : public Opener {
 public:
  OpenFailure open_url(const std::string& url) override;
  bool open_path(const std::filesystem::path& path) override;
};

}  // namespace wordloom::gtk
