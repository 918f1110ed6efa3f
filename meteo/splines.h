// Two-dimensional natural cubic splines through a mesh of K columns of M
// nodes each (rows 1..M from the top, columns 1..K from the left): first
// along every column over the nodes' y, then along every row of a regular
// spline grid across the columns, evaluated onto the cells of a target grid.
#pragma once

#include <vector>

#include "memory_handling.h"

class TSplines {
public:
    // A node matrix: rows 1..M, columns 1..K.
    using Nodes = std::vector<std::vector<double>>;

    // meshX/meshY: the nodes' coordinates; cellX/cellY: the target cells'
    // coordinates (rows firstRow..lastRow, columns 1..ncols); zones may be
    // null. theta: the mesh angle (radians); (x0, y0): the bottom-left node;
    // h, v: the mean station spacing; mark: the missing mark of node values.
    TSplines(const Nodes& meshX, const Nodes& meshY, Matrix cellX, Matrix cellY, int m, int k, int firstRow,
             int lastRow, int ncols, double nodata, double theta, Matrix zones, double x0, double y0, double h,
             double v, double mark, double xll, double yll, double cellsize);

    // Natural cubic spline through x[lo..hi], y[lo..hi]: second derivatives.
    static void Spline(const double* x, const double* y, int lo, int hi, double* y2);
    // The spline of entries 1..n at t; `fallback` where t lies outside the
    // nodes or next to a value or derivative below mark + 0.01. klo/khi
    // carry the bracket from call to call. Equal abscissae end the run (82).
    static void Splint(const double* xa, const double* ya, int& klo, int& khi, const double* y2a, int n, double& result,
                       double t, double mark, double fallback);
    void Spline2D(const Nodes& values, Nodes& y2) const;
    // Evaluates into the target rows; cells outside the window get nodata.
    void Splint2D(const Nodes& values, const Nodes& y2, Matrix target);

    int Rows() const { return rows_; }
    int Columns() const { return columns_; }

private:
    void ComputeWindow();
    void MarkWindowCells();
    void CopyWindowToGrid(Matrix target) const;
    bool Active(int r, int c) const;
    void CellOf(int r, int c, int& i, int& j) const;

    const Nodes& meshX_;
    const Nodes& meshY_;
    Matrix cellX_, cellY_, zones_;
    int m_, k_, firstRow_, lastRow_, ncols_;
    double nodata_, theta_, h_, v_, mark_, cellsize_;
    double xMin_ = 0, yMin_ = 0, x0r_ = 0, y0r_ = 0;
    int rows_ = 0, columns_ = 0;  // R, Q
    int rLo_ = 1, rHi_ = 0, cLo_ = 1, cHi_ = 0;
    std::vector<std::vector<char>> flags_;     // window cells with a target cell
    std::vector<std::vector<double>> window_;  // values of the window cells
    std::vector<std::vector<double>> a_, xr_;  // rows 1..R + 1, columns 1..K + 1
    std::vector<double> cx_, cy_, c2_;
};
