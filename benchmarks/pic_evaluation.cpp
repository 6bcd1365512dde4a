// One evaluation through the position-independent layers (dk_<layer>_pic), in a module of
// its own, loaded by evaluation_benchmark with dlopen: the code and the calls between the
// layers that the Python module's dravenkoltar._core runs. The benchmark program links
// the ordinary layers too; loaded locally, this module's symbols resolve within it.
#include "run/evaluation.h"

extern "C" void dk_pic_evaluate(const dk::Inputs& inputs, dk::RunRecord& rec) {
  dk::evaluate(inputs, rec);
}
