% Peer: solve the five-file system with Octave's backslash and write
% OutValues.dat. Run with: octave-cli -q --no-window-system peer_octave.m
% in the folder that holds the input files.
%
% Reads the fixed-column files (column 1 skipped, integer fields of width 5
% or 12, real fields of width 25 with D exponents), builds the sparse matrix,
% solves A \ b, writes each value as a blank and 25 columns
% "0.dddddddddddddddd" + "D+XX", lines ended by CR LF.
% With PEER_TIMING=1 it prints its read, solve and write times on stderr.
1;

function f = fixed_fields(name, count, skip, width)
  % skip: columns before the field
  % One field per line as a (count x width) char matrix. Lines end with LF,
  % one CR before it is dropped; short lines are padded with blanks.
  fid = fopen(name, 'r');
  if fid < 0
    error('cannot open %s', name);
  end
  s = fread(fid, Inf, 'uint8=>char')';
  fclose(fid);
  ends = find(s == "\n");
  if numel(s) > 0 && s(end) ~= "\n"
    ends(end + 1) = numel(s) + 1;            % last line without LF
  end
  if numel(ends) < count
    error('%s: %d lines, %d wanted', name, numel(ends), count);
  end
  ends = ends(1:count);
  starts = [1, ends(1:end-1) + 1];
  last = ends - 1;                           % last byte of each line
  cr = last >= starts & s(max(last, 1)) == "\r";
  last = last - cr;
  idx = starts' + (skip:skip + width - 1);   % (count x width) byte positions
  inside = idx <= last';
  idx(~inside) = 1;
  f = s(idx);
  f(~inside) = ' ';
  if count == 1
    f = reshape(f, 1, width);
  end
end

function v = parse_numbers(f, is_real)
  % Whitespace-separated text of all fields, one field per row.
  if is_real
    f(f == 'D' | f == 'd') = 'E';
  end
  text = [f, repmat(' ', rows(f), 1)]';
  v = sscanf(text(:)', '%f');
  if numel(v) ~= rows(f)
    error('a field is blank or holds more than one number');
  end
end

function out = format_solution(x)
  % The OutValues.dat text: per value a blank, 25 columns, CR LF.
  n = numel(x);
  out = repmat(' ', n, 28);
  out(:, 27) = "\r";
  out(:, 28) = "\n";
  if n == 0
    return;
  end
  a = abs(x(:));
  finite = isfinite(a);
  a(~finite) = 0;
  % 16 significant digits, correctly rounded, left-justified in 24 columns:
  % "d.ddddddddddddddde+XX" (21 or 22 characters)
  t = reshape(sprintf('%-24.15e', a), 24, n)';
  digits = [t(:, 1), t(:, 3:17)];
  e = double(t(:, 20:22)) - double('0');
  three = t(:, 22) ~= ' ';
  exp10 = e(:, 1) * 10 + e(:, 2);
  exp10(three) = e(three, 1) * 100 + e(three, 2) * 10 + e(three, 3);
  exp10(t(:, 19) == '-') *= -1;
  big_e = exp10 + 1;                         % 0.d... form: one more
  big_e(a == 0) = 0;
  mag = abs(big_e);
  negative = x(:) < 0 & finite;
  for wide = [false, true]
    r = find((mag >= 100) == wide);
    if isempty(r)
      continue;
    end
    s = wide;                                % shift left by one
    m = mag(r);
    if wide
      out(r, 24) = char(floor(m / 100) + '0');
    end
    out(r, 25) = char(mod(floor(m / 10), 10) + '0');
    out(r, 26) = char(mod(m, 10) + '0');
    sgn = repmat('+', numel(r), 1);
    sgn(big_e(r) < 0) = '-';
    out(r, 24 - s) = sgn;
    out(r, 23 - s) = 'D';
    out(r, (7:22) - s) = digits(r, :);
    out(r, 6 - s) = '.';
    out(r, 5 - s) = '0';
    minus = r(negative(r));
    out(minus, 4 - s) = '-';
  end
  words = {isnan(x(:)), 'NaN'; isinf(x(:)) & x(:) > 0, 'Infinity';
           isinf(x(:)) & x(:) < 0, '-Infinity'};
  for k = 1:rows(words)
    r = find(words{k, 1});
    if ~isempty(r)
      w = words{k, 2};
      out(r, 2:26) = repmat([repmat(' ', 1, 25 - numel(w)), w], numel(r), 1);
    end
  end
end

timing = strcmp(getenv('PEER_TIMING'), '1');
t0 = tic;
nnz_a = parse_numbers(fixed_fields('testInfo.dat', 1, 1, 12), false);
n = parse_numbers(fixed_fields('testInfo.dat', 1, 14, 12), false);
columns = parse_numbers(fixed_fields('columns.dat', nnz_a, 1, 5), false);
row_starts = parse_numbers(fixed_fields('rowIndex.dat', n + 1, 1, 5), false);
values = parse_numbers(fixed_fields('values.dat', nnz_a, 1, 25), true);
b = parse_numbers(fixed_fields('loadVector.dat', n, 1, 25), true);
t_read = toc(t0);
t1 = tic;
% row number of each entry; an empty row adds its count to the next start
row_of = cumsum(accumarray(row_starts(1:n), 1, [nnz_a + 1, 1]))(1:nnz_a);
A = sparse(row_of, columns, values, n, n);
x = A \ b;
t_solve = toc(t1);
t2 = tic;
text = format_solution(x);
fid = fopen('OutValues.dat', 'w');
fwrite(fid, text', 'uchar');
fclose(fid);
t_write = toc(t2);
if timing
  fprintf(stderr, 'read %.4f solve %.4f write %.4f\n', t_read, t_solve, t_write);
end
