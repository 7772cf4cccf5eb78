#include "support/directory.h"

#include <string>

#include "platform/dos.h"
#include "support/runtime.h"

namespace support {

BoundedString<64> get_dir(Runtime& rt) {
  platform::Dos& dos = rt.dos();
  BoundedString<64> dir;
  dir.append(static_cast<char>('A' + dos.current_drive()));  // 19h: 0 is A
  dir.append(":\\");
  std::string path;
  if (dos.current_directory(0, path) == 0) dir.append(path);  // 47h on the default drive
  return dir;
}

}  // namespace support
