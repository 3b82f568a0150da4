// app/error_box.h: how an error raised in a window command reads in its stop box.
#pragma once

#include <QString>

namespace app {

// `detail` with a full stop appended, unless it is empty or its last character is a
// full stop or sorts below one: a text that ends in "!", ")", a quote or a blank keeps
// its end as it is.
QString ErrorBoxText(const QString& detail);

// The box's caption, the application title made from the executable's path: the file
// name without its folder and without everything from its first ".", the first letter
// as it is and the letters after it in lower case ("/opt/VELMAR.bin" gives "Velmar",
// "/opt/velmar" gives "velmar").
QString ApplicationTitle(const QString& executable_path);

}  // namespace app
