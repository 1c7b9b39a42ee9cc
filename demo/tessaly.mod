#!/bin/sh
# A stand-in for the training module "Tessaly Tracings": it says that it was started
# and shows the codes it reads from DISK.INF in the current directory.
echo "Tessaly Tracings module started (process $$)"
if [ -r DISK.INF ]; then
  monitor=$(sed -n '3p' DISK.INF | tr -d '\r ')
  printer=$(sed -n '4p' DISK.INF | tr -d '\r ')
  echo "Monitor code: $monitor"
  echo "Printer code: $printer"
else
  echo "DISK.INF not found"
fi
