#include "table/netcdf_chunks.h"

#include <hdf5.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <future>

#include "core/command_line.h"
#include "core/program_exit.h"

namespace dk::table {
namespace {

constexpr std::size_t kValueBytes = 8;

// HDF5's shuffle filter: byte b of every value, for b = 0 .. 7 in turn.
void shuffle(const unsigned char* in, std::size_t n, unsigned char* out) {
  for (std::size_t b = 0; b < kValueBytes; ++b)
    for (std::size_t i = 0; i < n; ++i) out[b * n + i] = in[i * kValueBytes + b];
}

}  // namespace

DirectChunks::DirectChunks(const std::string& path, const std::vector<std::string>& names,
                           std::size_t chunk_values, unsigned threads, int level)
    : path_(path), chunk_values_(chunk_values), threads_(std::max(1u, threads)), level_(level) {
  H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);  // failures are reported here, not printed
  file_ = H5Fopen(path.c_str(), H5F_ACC_RDWR, H5P_DEFAULT);
  if (file_ < 0) throw WriteFailure("cannot open the NetCDF table '" + message_text(path) + "'");
  for (const std::string& n : names) {
    sets_.push_back(H5Dopen2(file_, n.c_str(), H5P_DEFAULT));
    if (sets_.back() < 0)
      throw WriteFailure("cannot open the variable " + n + " of '" + message_text(path) + "'");
  }
  shuffled_.resize(names.size());
  packed_.resize(names.size());
}

DirectChunks::~DirectChunks() {
  for (std::int64_t s : sets_)
    if (s >= 0) H5Dclose(s);
  if (file_ >= 0) H5Fclose(file_);
}

void DirectChunks::write(const std::vector<const void*>& values, std::size_t count,
                         const std::vector<std::uint64_t>& offset) {
  // The chunks are compressed, variables spread over the threads, then written in order
  // on this thread alone (the library is not thread-safe).
  auto compress = [&](std::size_t first, std::size_t step) {
    std::vector<unsigned char> chunk(chunk_values_ * kValueBytes);
    for (std::size_t v = first; v < values.size(); v += step) {
      std::memcpy(chunk.data(), values[v], count * kValueBytes);
      std::fill(chunk.begin() + static_cast<std::ptrdiff_t>(count * kValueBytes), chunk.end(), 0);
      shuffled_[v].resize(chunk.size());
      shuffle(chunk.data(), chunk_values_, shuffled_[v].data());
      uLongf size = compressBound(static_cast<uLong>(chunk.size()));
      packed_[v].resize(size);
      if (compress2(packed_[v].data(), &size, shuffled_[v].data(), static_cast<uLong>(chunk.size()),
                    level_) != Z_OK)
        throw WriteFailure("cannot compress a chunk of the NetCDF table '" + message_text(path_) +
                           "'");
      packed_[v].resize(size);
    }
  };
  const std::size_t tasks = std::min<std::size_t>(threads_, values.size());
  std::vector<std::future<void>> others;
  for (std::size_t t = 1; t < tasks; ++t)
    others.push_back(std::async(std::launch::async, compress, t, tasks));
  compress(0, tasks);
  for (auto& f : others) f.get();
  std::vector<hsize_t> at(offset.begin(), offset.end());
  for (std::size_t v = 0; v < sets_.size(); ++v)
    if (H5Dwrite_chunk(sets_[v], H5P_DEFAULT, 0, at.data(), packed_[v].size(), packed_[v].data()) <
        0)
      throw WriteFailure("cannot write the NetCDF table '" + message_text(path_) + "'");
}

void DirectChunks::close() {
  for (std::int64_t& s : sets_) {
    const herr_t status = H5Dclose(s);
    s = -1;
    if (status < 0)
      throw WriteFailure("cannot write the NetCDF table '" + message_text(path_) + "'");
  }
  const herr_t status = H5Fclose(file_);
  file_ = -1;
  if (status < 0) throw WriteFailure("cannot write the NetCDF table '" + message_text(path_) + "'");
}

}  // namespace dk::table
