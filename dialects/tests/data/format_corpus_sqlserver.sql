-- Inventory database (SQL Server)
USE Inventory;
GO
CREATE TABLE dbo.Products (
    ProductID int IDENTITY(1, 1) NOT NULL,
    [Name] nvarchar(100) NOT NULL,
    Price money NULL CONSTRAINT DF_Products_Price DEFAULT (0),
    CategoryID int NULL,
    RowVer rowversion,
    CONSTRAINT PK_Products PRIMARY KEY CLUSTERED (ProductID ASC),
    CONSTRAINT FK_Products_Categories FOREIGN KEY (CategoryID) REFERENCES dbo.Categories (CategoryID)
);
CREATE TABLE #Work (ID int, Note varchar(max));
CREATE NONCLUSTERED INDEX IX_Products_Category ON dbo.Products (CategoryID) INCLUDE ([Name], Price) WHERE CategoryID IS NOT NULL;
ALTER TABLE dbo.Products ADD Discontinued bit NOT NULL DEFAULT 0;
ALTER TABLE dbo.Products WITH CHECK ADD CONSTRAINT CK_Price CHECK (Price >= 0);
GO
SELECT TOP (10) p.[Name], c.[Category Name], p.Price
FROM dbo.Products AS p WITH (NOLOCK)
INNER JOIN dbo.Categories c ON c.CategoryID = p.CategoryID
WHERE p.Price > 10 AND p.Discontinued = 0
ORDER BY p.Price DESC;
SELECT * FROM [dbo].[Products] WHERE [Name] LIKE N'%bolt%';
SELECT CategoryID, COUNT(*) AS Items, AVG(Price) AS AvgPrice FROM dbo.Products GROUP BY CategoryID HAVING COUNT(*) > 5;
SELECT ProductID, Price, RANK() OVER (ORDER BY Price DESC) AS PriceRank, NTILE(4) OVER (PARTITION BY CategoryID ORDER BY Price) AS Quartile FROM dbo.Products;
SELECT p.ProductID, x.LastSale FROM dbo.Products p CROSS APPLY (SELECT MAX(SoldOn) AS LastSale FROM dbo.Sales s WHERE s.ProductID = p.ProductID) x;
SELECT p.ProductID FROM dbo.Products p OUTER APPLY dbo.fnStock(p.ProductID) st WHERE st.Quantity IS NULL;
SELECT IIF(Price > 100, 'dear', 'cheap') AS Band, ISNULL(CategoryID, -1) AS Cat, CONVERT(varchar(10), GETDATE(), 120) AS Today FROM dbo.Products;
SELECT CASE WHEN Price IS NULL THEN 'unknown' WHEN Price = 0 THEN 'free' ELSE CAST(Price AS varchar(20)) END FROM dbo.Products;
SELECT @@ROWCOUNT, @@SPID, SYSTEM_USER;
SELECT 'O''Brien' AS Quoted, N'Ünïcode' AS Wide, 0x1F2E AS Bin;
SELECT ProductID INTO #Cheap FROM dbo.Products WHERE Price < 1;
WITH Ranked AS (SELECT ProductID, ROW_NUMBER() OVER (PARTITION BY CategoryID ORDER BY Price) AS rn FROM dbo.Products)
SELECT ProductID FROM Ranked WHERE rn = 1;
WITH Tree (ID, ParentID, Depth) AS (
    SELECT CategoryID, ParentID, 0 FROM dbo.Categories WHERE ParentID IS NULL
    UNION ALL
    SELECT c.CategoryID, c.ParentID, t.Depth + 1 FROM dbo.Categories c JOIN Tree t ON c.ParentID = t.ID
)
SELECT * FROM Tree OPTION (MAXRECURSION 100);
SELECT [Name] FROM dbo.Products UNION SELECT [Name] FROM dbo.Archive EXCEPT SELECT [Name] FROM dbo.Banned;
INSERT INTO dbo.Products ([Name], Price, CategoryID) VALUES (N'Bolt', 0.25, 3), (N'Nut', 0.10, 3);
INSERT dbo.Archive SELECT * FROM dbo.Products WHERE Discontinued = 1;
INSERT INTO #Work (ID, Note) EXEC dbo.ListNotes @Since = '2020-01-01';
UPDATE p SET p.Price = p.Price * 1.1, p.RowNote = NULL FROM dbo.Products p JOIN dbo.Categories c ON c.CategoryID = p.CategoryID WHERE c.[Name] = 'Tools';
UPDATE TOP (100) dbo.Products SET Discontinued = 1 OUTPUT inserted.ProductID WHERE Price IS NULL;
DELETE FROM dbo.Products WHERE ProductID NOT IN (SELECT ProductID FROM dbo.Sales);
DELETE p FROM dbo.Products p LEFT JOIN dbo.Sales s ON s.ProductID = p.ProductID WHERE s.ProductID IS NULL;
MERGE dbo.Products AS t
USING dbo.Staging AS s ON t.ProductID = s.ProductID
WHEN MATCHED AND s.Price <> t.Price THEN UPDATE SET t.Price = s.Price
WHEN NOT MATCHED BY TARGET THEN INSERT (ProductID, [Name]) VALUES (s.ProductID, s.[Name])
WHEN NOT MATCHED BY SOURCE THEN DELETE
OUTPUT $action, inserted.ProductID;
GO
CREATE PROCEDURE dbo.RaisePrices @CategoryID int, @Percent decimal(5, 2) = 5.0, @Count int OUTPUT
AS
BEGIN
    SET NOCOUNT ON;
    DECLARE @Factor decimal(9, 4) = 1 + @Percent / 100;
    IF @Percent <= 0
        RETURN;
    IF NOT EXISTS (SELECT 1 FROM dbo.Categories WHERE CategoryID = @CategoryID)
    BEGIN
        RAISERROR ('No category %d', 16, 1, @CategoryID);
        RETURN -1;
    END
    ELSE
        PRINT 'category found';
    BEGIN TRY
        BEGIN TRANSACTION;
        UPDATE dbo.Products SET Price = Price * @Factor WHERE CategoryID = @CategoryID;
        SET @Count = @@ROWCOUNT;
        COMMIT TRANSACTION;
    END TRY
    BEGIN CATCH
        IF @@TRANCOUNT > 0 ROLLBACK TRANSACTION;
        THROW;
    END CATCH
END
GO
CREATE PROC dbo.Cleanup AS
    DELETE FROM #Work;
    WHILE EXISTS (SELECT 1 FROM dbo.Queue)
    BEGIN
        DELETE TOP (10) FROM dbo.Queue;
        IF @@ROWCOUNT = 0 BREAK;
    END
GO
CREATE FUNCTION dbo.fnStock (@ProductID int)
RETURNS TABLE
AS
RETURN (SELECT SUM(Quantity) AS Quantity FROM dbo.Stock WHERE ProductID = @ProductID);
GO
CREATE FUNCTION dbo.fnPriceBand (@Price money) RETURNS varchar(10)
AS
BEGIN
    DECLARE @Band varchar(10);
    SET @Band = CASE WHEN @Price > 100 THEN 'high' ELSE 'low' END;
    RETURN @Band;
END
GO
CREATE TRIGGER trProductsAudit ON dbo.Products AFTER UPDATE AS
BEGIN
    INSERT INTO dbo.Audit (ProductID, ChangedOn) SELECT ProductID, SYSDATETIME() FROM inserted;
END
GO
CREATE VIEW dbo.vCheap WITH SCHEMABINDING AS SELECT ProductID, [Name] FROM dbo.Products WHERE Price < 5;
GO
EXEC dbo.RaisePrices @CategoryID = 3, @Percent = 2.5, @Count = @n OUTPUT;
EXECUTE sp_executesql N'SELECT * FROM dbo.Products WHERE ProductID = @id', N'@id int', @id = 7;
DECLARE @t TABLE (ID int PRIMARY KEY, Label nvarchar(20));
DECLARE cur CURSOR LOCAL FAST_FORWARD FOR SELECT ProductID FROM dbo.Products;
OPEN cur;
FETCH NEXT FROM cur INTO @id;
CLOSE cur;
DEALLOCATE cur;
DROP TABLE IF EXISTS #Work;
TRUNCATE TABLE dbo.Staging;
GRANT EXECUTE ON dbo.RaisePrices TO Clerks;
SELECT /* hint */ ProductID -- key
FROM dbo.Products; -- all
-- closing remark
GO
