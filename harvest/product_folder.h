// harvest/product_folder.h: a product's folder in the current reading exists only while
// it holds something: it is made when the product's first file is about to be stored,
// and a product that ends having stored nothing leaves no folder behind.
#pragma once

#include "base/result.h"
#include "base/system_path.h"

namespace harvest {

// Makes the folder of the file at `path` (and its missing parents). Fails with kIo as
// base::MakeFolder does.
base::Result<void> MakeFolderFor(const base::SystemPath& path);

// Removes `folder` when it is empty; a folder holding anything, or none, stays as it is.
void RemoveFolderIfEmpty(const base::SystemPath& folder);

}  // namespace harvest
