#include "quillon_run.hpp"

#include <stdlib.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace quillon::e2e {

namespace fs = std::filesystem;

Package::Package() {
  std::string tmpl = (fs::temp_directory_path() / "quillon-window-XXXXXX").string();
  if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp");
  dir_ = tmpl;
  fs::copy(fs::path(QUILLON_SOURCE_DIR) / "demo", dir_, fs::copy_options::recursive);
}

Package::~Package() {
  std::error_code ec;
  fs::remove_all(dir_, ec);
}

void Package::Write(const std::string& name, const std::string& bytes) const {
  std::ofstream(dir_ / name, std::ios::binary | std::ios::trunc) << bytes;
}

std::unique_ptr<Child> StartQuillon(const Package& package, QuillonRun run) {
  Launch launch;
  launch.argv = run.terminal;
  launch.argv.push_back(run.binary);
  launch.argv.insert(launch.argv.end(), run.args.begin(), run.args.end());
  launch.cwd = package.dir();
  if (!run.display.empty()) launch.env.emplace_back("DISPLAY", run.display);
  // SDL's system libraries leak a little at exit in code SDL has unloaded by
  // then, where no suppression can name it; the sanitizers still check every
  // access.
  const char* asan = std::getenv("ASAN_OPTIONS");
  launch.env.emplace_back("ASAN_OPTIONS", std::string(asan ? asan : "") + ":detect_leaks=0");
  for (auto& e : run.env) launch.env.push_back(std::move(e));
  return std::make_unique<Child>(std::move(launch));
}

}  // namespace quillon::e2e
