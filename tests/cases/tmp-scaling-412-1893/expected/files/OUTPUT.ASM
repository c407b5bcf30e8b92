; an LWM3 temporary file
        LWMFileHeader  513, 1, 0
        LWMPoly3EX  4, 1, 0,  412, 0, 1893, 0
 
      LWMPoint3   10,   20,   0
      LWMPoint3   11,   21,   101
      LWMPoint3   12,   22,   127
      LWMPoint3   13,   23,   255
 


;      LWMPoint3   1,  2,   32767
      LWMPoint3   5,  5,   1500
